#include "capture/packet_decode.h"

#include <cstring>

namespace capture {

namespace {

uint16_t BigEndian16(const uint8_t* p) {
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

}  // namespace

bool DecodeFrame(const uint8_t* frame, uint32_t captured, Packet& packet) {
  if (frame == nullptr || captured < kEthernetHeaderBytes + kIpv4MinimumHeaderBytes) return false;
  if (frame[12] != 0x08 || frame[13] != 0x00) return false;
  const uint8_t* ip = frame + kEthernetHeaderBytes;
  if ((ip[0] >> 4) != 4) return false;
  // The header length is taken as it stands, even below 5 words: it only decides
  // where the ports are read, and every read below stays inside the capture.
  uint32_t header_bytes = 4u * (ip[0] & 0x0F);
  packet.length = BigEndian16(ip + 2);
  packet.protocol = ip[9];
  std::memcpy(packet.source, ip + 12, 4);
  std::memcpy(packet.destination, ip + 16, 4);
  packet.source_port = 0;
  packet.destination_port = 0;
  if (packet.protocol == kProtocolTcp || packet.protocol == kProtocolUdp) {
    uint32_t ports_at = kEthernetHeaderBytes + header_bytes;
    if (ports_at + 4 <= captured) {
      packet.source_port = BigEndian16(frame + ports_at);
      packet.destination_port = BigEndian16(frame + ports_at + 2);
    }
  }
  packet.frame = frame;
  packet.frame_bytes = captured;
  return true;
}

}  // namespace capture
