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
