#include "capture/packet_decode.h"

#include <cstring>

namespace capture {

namespace {

constexpr uint32_t kPppoeHeaderBytes = 8;  // PPPoE's six bytes and PPP's protocol
constexpr uint16_t kPppIpv4 = 0x0021;
constexpr uint16_t kPppIpv6 = 0x0057;

constexpr uint8_t kHopByHop = 0;
constexpr uint8_t kRouting = 43;
constexpr uint8_t kFragment = 44;
constexpr uint8_t kAuthentication = 51;
constexpr uint8_t kDestinationOptions = 60;
constexpr uint32_t kFragmentHeaderBytes = 8;

uint16_t BigEndian16(const uint8_t* p) {
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

bool IsVlanTag(uint16_t ether_type) {
  return ether_type == 0x8100 || ether_type == 0x88A8 || ether_type == 0x9100;
}

[[gnu::always_inline]] inline void ReadPorts(const uint8_t* frame, uint32_t captured, uint32_t at,
                                             Packet& packet) {
  packet.source_port = 0;
  packet.destination_port = 0;
  if ((packet.protocol == kProtocolTcp || packet.protocol == kProtocolUdp) && at <= captured &&
      captured - at >= 4) {
    packet.source_port = BigEndian16(frame + at);
    packet.destination_port = BigEndian16(frame + at + 2);
  }
}

[[gnu::always_inline]] inline bool DecodeIpv4(const uint8_t* frame, uint32_t captured, uint32_t at,
                                              Packet& packet) {
  if (captured - at < kIpv4MinimumHeaderBytes) return false;
  const uint8_t* ip = frame + at;
  if ((ip[0] >> 4) != 4) return false;
  // The header length is taken as it stands, even below 5 words: it only decides
  // where the ports are read, and every read stays inside the capture.
  const uint32_t header_bytes = 4u * (ip[0] & 0x0F);
  packet.version = 4;
  packet.length = BigEndian16(ip + 2);
  packet.protocol = ip[9];
  std::memcpy(packet.source, ip + 12, 4);
  std::memcpy(packet.destination, ip + 16, 4);
  std::memset(packet.source + 4, 0, 12);
  std::memset(packet.destination + 4, 0, 12);
  ReadPorts(frame, captured, at + header_bytes, packet);
  return true;
}

bool DecodeIpv6(const uint8_t* frame, uint32_t captured, uint32_t at, Packet& packet) {
  if (captured - at < kIpv6HeaderBytes) return false;
  const uint8_t* ip = frame + at;
  if ((ip[0] >> 4) != 6) return false;
  packet.version = 6;
  packet.length = kIpv6HeaderBytes + BigEndian16(ip + 4);
  std::memcpy(packet.source, ip + 8, 16);
  std::memcpy(packet.destination, ip + 24, 16);
  uint8_t next = ip[6];
  uint32_t header = at + kIpv6HeaderBytes;
  bool later_fragment = false;
  // Each extension header is at least 8 bytes and the walk only moves forward, so
  // it ends within the capture.
  for (;;) {
    if (next != kHopByHop && next != kRouting && next != kDestinationOptions && next != kFragment &&
        next != kAuthentication)
      break;
    const uint32_t left = captured - header;  // header <= captured holds throughout
    const uint32_t need = next == kFragment ? kFragmentHeaderBytes : 2;
    if (left < need) break;
    const uint8_t* p = frame + header;
    uint32_t bytes;
    if (next == kFragment) {
      bytes = kFragmentHeaderBytes;
      // A fragment that does not start at offset 0 carries no upper-layer header.
      later_fragment = (BigEndian16(p + 2) & 0xFFF8) != 0;
    } else if (next == kAuthentication) {
      bytes = (p[1] + 2u) * 4;
    } else {
      bytes = (p[1] + 1u) * 8;
    }
    next = p[0];
    if (later_fragment) break;
    if (left < bytes) {
      // The header runs past the capture: its successor is known, its place is not.
      header = captured;
      break;
    }
    header += bytes;
  }
  packet.protocol = next;
  if (later_fragment) {
    packet.source_port = 0;
    packet.destination_port = 0;
  } else {
    ReadPorts(frame, captured, header, packet);
  }
  return true;
}

}  // namespace

bool DecodeFrame(const uint8_t* frame, uint32_t captured, Packet& packet) {
  if (frame == nullptr || captured < kEthernetHeaderBytes) return false;
  // Untagged IPv4, most of all traffic, goes straight to its header.
  if (frame[12] == 0x08 && frame[13] == 0x00) {
    if (!DecodeIpv4(frame, captured, kEthernetHeaderBytes, packet)) return false;
    packet.frame = frame;
    packet.frame_bytes = captured;
    return true;
  }
  uint32_t at = 12;  // the EtherType
  uint16_t ether_type = BigEndian16(frame + at);
  for (int tags = 0; tags < kMaxVlanTags && IsVlanTag(ether_type); ++tags) {
    if (captured - at < 6) return false;  // the tag and the EtherType after it
    at += 4;
    ether_type = BigEndian16(frame + at);
  }
  at += 2;
  if (ether_type == kEtherTypePppoeSession) {
    if (captured - at < kPppoeHeaderBytes) return false;
    const uint16_t ppp = BigEndian16(frame + at + 6);
    ether_type = ppp == kPppIpv4 ? kEtherTypeIpv4 : ppp == kPppIpv6 ? kEtherTypeIpv6 : 0;
    at += kPppoeHeaderBytes;
  }
  bool decoded;
  if (ether_type == kEtherTypeIpv4)
    decoded = DecodeIpv4(frame, captured, at, packet);
  else if (ether_type == kEtherTypeIpv6)
    decoded = DecodeIpv6(frame, captured, at, packet);
  else
    return false;
  if (!decoded) return false;
  packet.frame = frame;
  packet.frame_bytes = captured;
  return true;
}

}  // namespace capture
