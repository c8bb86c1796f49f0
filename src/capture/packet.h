// One decoded IPv4 packet as the capture threads hand it to the filter engine.
#pragma once

#include <cstdint>

namespace capture {

struct Packet {
  uint32_t length = 0;     // IPv4 total length: IP header and payload, no Ethernet header
  uint8_t source[4] = {};  // address bytes as they stand in the packet
  uint8_t destination[4] = {};
  uint8_t protocol = 0;
  uint16_t source_port = 0;  // host order; 0 unless TCP or UDP with a captured header
  uint16_t destination_port = 0;
  const uint8_t* frame = nullptr;  // the Ethernet frame, for the MAC addresses
  uint32_t frame_bytes = 0;        // bytes of the frame that were captured
};

}  // namespace capture
