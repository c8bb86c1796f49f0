// One decoded IP packet (IPv4 or IPv6) as the capture threads hand it to the filter
// engine.
#pragma once

#include <cstdint>

namespace capture {

struct Packet {
  uint32_t length = 0;  // IPv4 total length or IPv6 40 + payload length; no link header
  // Address bytes as they stand in the packet: an IPv4 address in the first four
  // (the rest zero), an IPv6 address in all sixteen.
  uint8_t source[16] = {};
  uint8_t destination[16] = {};
  uint8_t protocol = 0;      // IPv6: the upper-layer protocol the extension headers lead to
  uint8_t version = 4;       // 4 or 6
  uint16_t source_port = 0;  // host order; 0 unless TCP or UDP with a captured header
  uint16_t destination_port = 0;
  const uint8_t* frame = nullptr;  // the Ethernet frame, for the MAC addresses
  uint32_t frame_bytes = 0;        // bytes of the frame that were captured
};

inline bool IsIpv6(const Packet& packet) {
  return packet.version == 6;
}

}  // namespace capture
