// Decoding of one captured Ethernet II frame into the Packet the filter engine sees.
#pragma once

#include <cstdint>

#include "capture/packet.h"

namespace capture {

inline constexpr int kEthernetHeaderBytes = 14;
inline constexpr int kIpv4MinimumHeaderBytes = 20;
inline constexpr uint8_t kProtocolTcp = 6;
inline constexpr uint8_t kProtocolUdp = 17;

// Fills packet from the first captured bytes of frame; false when the frame is not
// Ethernet II with IPv4 inside, or too short to hold the IPv4 addresses. TCP and UDP
// ports come from 4 x header length bytes into the IPv4 header; they are 0 for other
// protocols and when that part of the frame was not captured. Never reads at or
// beyond frame + captured.
bool DecodeFrame(const uint8_t* frame, uint32_t captured, Packet& packet);

}  // namespace capture
