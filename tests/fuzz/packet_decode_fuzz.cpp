// Feeds every byte of a captured frame to the link-frame store and the packet
// decoder, each in a buffer of exactly its size so the address sanitizer sees any
// read past it. Checks: the decoder's answer follows the frame's EtherType (after
// VLAN tags and PPPoE), version and length bytes; its addresses are the IP
// header's; its ports are the bytes at the header length's place
// when they were captured and 0 otherwise; its frame is the one given; and a
// stored frame is cut to the receive buffer and decodes as its link's payload.
//
// Input: one byte choosing the link type, four of the length on the wire, then
// the captured bytes.

#include <cstring>
#include <memory>

#include "capture/link_frame.h"
#include "capture/network_driver.h"
#include "capture/packet_decode.h"
#include "fuzz_support.h"

namespace {

using fuzz::Check;

// The last is a link type no backend reads (802.11).
const int kLinkTypes[] = {capture::kLinkEthernet,
                          capture::kLinkRawBsd,
                          capture::kLinkRawOpenBsd,
                          capture::kLinkRaw,
                          capture::kLinkLinuxCooked,
                          capture::kLinkLinuxCooked2,
                          capture::kLinkIpv4,
                          capture::kLinkIpv6,
                          capture::kLinkNull,
                          capture::kLinkLoop,
                          105};

uint16_t BigEndian16(const uint8_t* p) {
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

// Where the IP header starts and which version the link layer says, or 0 when the
// frame carries no IP: tags and PPPoE read one at a time from the bytes.
struct IpStart {
  uint32_t at = 0;
  int version = 0;
};

IpStart FindIp(const uint8_t* frame, uint32_t captured) {
  IpStart none;
  uint32_t at = 12;
  for (int tags = 0;; ++tags) {
    if (at + 2 > captured) return none;
    const uint16_t type = BigEndian16(frame + at);
    if (tags < 2 && (type == 0x8100 || type == 0x88A8 || type == 0x9100)) {
      at += 4;
      continue;
    }
    at += 2;
    if (type == 0x0800) return {at, 4};
    if (type == 0x86DD) return {at, 6};
    if (type != 0x8864 || at + 8 > captured) return none;
    const uint16_t ppp = BigEndian16(frame + at + 6);
    if (ppp == 0x0021) return {at + 8, 4};
    if (ppp == 0x0057) return {at + 8, 6};
    return none;
  }
}

uint32_t LinkHeaderBytes(int link_type) {
  return link_type == capture::kLinkLinuxCooked                               ? 16
         : link_type == capture::kLinkLinuxCooked2                            ? 20
         : link_type == capture::kLinkNull || link_type == capture::kLinkLoop ? 4
                                                                              : 0;
}

// The decoder's result checked against the frame's bytes.
void CheckDecoded(const uint8_t* frame, uint32_t captured) {
  capture::Packet packet;
  const bool decoded = capture::DecodeFrame(frame, captured, packet);
  const IpStart start = FindIp(frame, captured);
  const uint32_t at = start.at;
  const uint32_t header_bytes = start.version == 6 ? 40 : 20;
  const bool ip =
      start.version != 0 && at + header_bytes <= captured && (frame[at] >> 4) == start.version;
  Check(decoded == ip);
  if (!decoded) return;
  const uint8_t* p = frame + at;
  Check(packet.frame == frame && packet.frame_bytes == captured);
  Check(packet.version == start.version);
  const bool has_ports_protocol =
      packet.protocol == capture::kProtocolTcp || packet.protocol == capture::kProtocolUdp;
  if (start.version == 4) {
    Check(packet.length == BigEndian16(p + 2) && packet.protocol == p[9]);
    Check(std::memcmp(packet.source, p + 12, 4) == 0);
    Check(std::memcmp(packet.destination, p + 16, 4) == 0);
    const uint32_t ports_at = at + 4u * (p[0] & 0x0F);
    const bool has_ports = has_ports_protocol && ports_at + 4 <= captured;
    Check(packet.source_port == (has_ports ? BigEndian16(frame + ports_at) : 0));
    Check(packet.destination_port == (has_ports ? BigEndian16(frame + ports_at + 2) : 0));
    return;
  }
  Check(packet.length == 40u + BigEndian16(p + 4));
  Check(std::memcmp(packet.source, p + 8, 16) == 0);
  Check(std::memcmp(packet.destination, p + 24, 16) == 0);
  // Ports are either absent or two numbers read from inside the capture after the
  // fixed header; a protocol without ports never has them.
  if (!has_ports_protocol) Check(packet.source_port == 0 && packet.destination_port == 0);
  if (p[6] == packet.protocol && has_ports_protocol && at + 44 <= captured)
    Check(packet.source_port == BigEndian16(p + 40) &&
          packet.destination_port == BigEndian16(p + 42));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  const int link_type = kLinkTypes[input.Byte() % std::size(kLinkTypes)];
  const uint32_t original = input.U32();
  const uint32_t captured = static_cast<uint32_t>(input.RestSize());

  // The frame as a driver hands it over, exactly its size.
  auto frame = std::make_unique<uint8_t[]>(captured);
  if (captured > 0) std::memcpy(frame.get(), input.Rest(), captured);
  CheckDecoded(frame.get(), captured);

  // The same bytes through the receive buffer of a capture backend.
  auto buffer = std::make_unique<uint8_t[]>(capture::kReceiveBufferBytes);
  const bool stored =
      capture::StoreFrame(link_type, frame.get(), captured, original, 7, 9, buffer.get());
  Check(stored ==
        (capture::IsSupportedLinkType(link_type) && captured >= LinkHeaderBytes(link_type)));
  if (!stored) return 0;
  const capture::ReceiveHeader header = capture::GetReceiveHeader(buffer.get());
  Check(header.seconds == 7 && header.microseconds == 9);
  Check(header.captured_bytes <= capture::kMaxFrameBytes);
  Check(header.original_bytes >= header.captured_bytes);
  const uint8_t* stored_frame = buffer.get() + capture::kReceiveHeaderBytes;
  // What the link carried after its header, cut to the buffer.
  const uint32_t link_header = LinkHeaderBytes(link_type);
  const uint32_t made_header = link_type == capture::kLinkEthernet ? 0 : 14;
  const uint32_t payload = std::min(captured - link_header, capture::kMaxFrameBytes - made_header);
  Check(header.captured_bytes == made_header + payload);
  Check(payload == 0 ||
        std::memcmp(stored_frame + made_header, frame.get() + link_header, payload) == 0);
  // The length on the wire never shrinks below what the link had.
  if (link_header == 0 && link_type != capture::kLinkEthernet)
    Check(header.original_bytes >= std::min<uint64_t>(original, UINT32_MAX - 14));
  auto exact = std::make_unique<uint8_t[]>(header.captured_bytes);
  std::memcpy(exact.get(), stored_frame, header.captured_bytes);
  CheckDecoded(exact.get(), header.captured_bytes);
  return 0;
}
