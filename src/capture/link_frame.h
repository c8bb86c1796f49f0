// Turning a captured link-layer frame into the receive buffer's layout: the header,
// then an Ethernet II frame cut to 1514 bytes. Links without an Ethernet header get
// one made up from what they carry, so the decoder always sees Ethernet II.
#pragma once

#include <cstdint>

namespace capture {

// Link types as pcap numbers them.
inline constexpr int kLinkNull = 0;  // BSD loopback: the address family in host order
inline constexpr int kLinkEthernet = 1;
inline constexpr int kLinkRawBsd = 12;
inline constexpr int kLinkRawOpenBsd = 14;
inline constexpr int kLinkRaw = 101;
inline constexpr int kLinkLoop = 108;          // OpenBSD loopback: the family in network order
inline constexpr int kLinkLinuxCooked = 113;   // tcpdump -i any
inline constexpr int kLinkIpv4 = 228;          // bare IPv4 packets
inline constexpr int kLinkIpv6 = 229;          // bare IPv6 packets
inline constexpr int kLinkLinuxCooked2 = 276;  // tcpdump -i any, newer libpcap

// The longest link header StoreFrame replaces with a 14-byte Ethernet one (the
// second Linux cooked header).
inline constexpr uint32_t kWidestLinkHeaderBytes = 20;

bool IsSupportedLinkType(int link_type);

// Fills receive_buffer (kReceiveBufferBytes) from a frame of captured bytes at data
// whose length on the wire was original_bytes. False when the link type is not
// supported or the frame is too short for its link header.
bool StoreFrame(int link_type, const uint8_t* data, uint32_t captured_bytes,
                uint32_t original_bytes, uint32_t seconds, uint32_t microseconds,
                uint8_t* receive_buffer);

}  // namespace capture
