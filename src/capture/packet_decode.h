// Decoding of one captured Ethernet II frame into the Packet the filter engine sees.
#pragma once

#include <cstdint>

#include "capture/packet.h"

namespace capture {

inline constexpr int kEthernetHeaderBytes = 14;
inline constexpr int kIpv4MinimumHeaderBytes = 20;
inline constexpr int kIpv6HeaderBytes = 40;
inline constexpr uint8_t kProtocolTcp = 6;
inline constexpr uint8_t kProtocolUdp = 17;
inline constexpr uint8_t kProtocolIcmpv6 = 58;

inline constexpr uint16_t kEtherTypeIpv4 = 0x0800;
inline constexpr uint16_t kEtherTypeIpv6 = 0x86DD;
inline constexpr uint16_t kEtherTypePppoeSession = 0x8864;
inline constexpr int kMaxVlanTags = 2;

// The longest header chain the decoder is built to read whole, and so how much of a
// frame a capture needs to keep: Ethernet, two VLAN tags, PPPoE with PPP's
// protocol, an IPv6 header with one of each extension header it follows at the
// size they commonly have (hop-by-hop and destination options 8 bytes each, a
// one-address routing header 24, a fragment header 8, an authentication header with
// a 96-bit check value 24, destination options again before the upper layer 8), then
// the two ports. IPv4, with at most 60 bytes of header, needs less. A longer chain
// cut short by the capture still gives the length from the IP header, and the
// protocol and ports as far as the walk could read (see DecodeFrame).
inline constexpr uint32_t kLongestExtensionChainBytes = 8 + 8 + 24 + 8 + 24 + 8;
inline constexpr uint32_t kLongestHeaderChainBytes = kEthernetHeaderBytes + 4 * kMaxVlanTags + 8 +
                                                     kIpv6HeaderBytes +
                                                     kLongestExtensionChainBytes + 4;

// Fills packet from the first captured bytes of frame; false when the frame carries
// neither IPv4 nor IPv6 or is too short to hold the IP header's addresses.
// Understood before the IP header: up to two VLAN tags (0x8100, 0x88A8, 0x9100)
// and a PPPoE session header (0x8864). IPv6 extension headers (hop-by-hop,
// routing, fragment, destination options, authentication) are followed to the
// upper-layer protocol; a walk that runs out of captured bytes stops at the header
// it could not read past, with that header's number as the protocol. TCP and UDP
// ports are read when their header was captured (never for a later fragment);
// they are 0 otherwise. Never reads at or beyond frame + captured.
bool DecodeFrame(const uint8_t* frame, uint32_t captured, Packet& packet);

}  // namespace capture
