// Feeds every byte of a captured frame to the link-frame store and the packet
// decoder, each in a buffer of exactly its size so the address sanitizer sees any
// read past it. Checks: the decoder's answer follows the frame's EtherType,
// version and length bytes; its ports are the bytes at the header length's place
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

const int kLinkTypes[] = {capture::kLinkEthernet,    capture::kLinkRawBsd,
                          capture::kLinkRawOpenBsd,  capture::kLinkRaw,
                          capture::kLinkLinuxCooked, 0};

uint16_t BigEndian16(const uint8_t* p) {
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

// The decoder's result checked against the frame's bytes.
void CheckDecoded(const uint8_t* frame, uint32_t captured) {
  capture::Packet packet;
  const bool decoded = capture::DecodeFrame(frame, captured, packet);
  const bool ipv4 =
      captured >= 34 && frame[12] == 0x08 && frame[13] == 0x00 && (frame[14] >> 4) == 4;
  Check(decoded == ipv4);
  if (!decoded) return;
  const uint8_t* ip = frame + 14;
  Check(packet.frame == frame && packet.frame_bytes == captured);
  Check(packet.length == BigEndian16(ip + 2) && packet.protocol == ip[9]);
  Check(std::memcmp(packet.source, ip + 12, 4) == 0);
  Check(std::memcmp(packet.destination, ip + 16, 4) == 0);
  const uint32_t ports_at = 14 + 4u * (ip[0] & 0x0F);
  const bool has_ports =
      (packet.protocol == capture::kProtocolTcp || packet.protocol == capture::kProtocolUdp) &&
      ports_at + 4 <= captured;
  Check(packet.source_port == (has_ports ? BigEndian16(frame + ports_at) : 0));
  Check(packet.destination_port == (has_ports ? BigEndian16(frame + ports_at + 2) : 0));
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
  Check(stored == (capture::IsSupportedLinkType(link_type) &&
                   (link_type != capture::kLinkLinuxCooked || captured >= 16)));
  if (!stored) return 0;
  const capture::ReceiveHeader header = capture::GetReceiveHeader(buffer.get());
  Check(header.seconds == 7 && header.microseconds == 9);
  Check(header.captured_bytes <= capture::kMaxFrameBytes);
  Check(header.original_bytes >= header.captured_bytes);
  const uint8_t* stored_frame = buffer.get() + capture::kReceiveHeaderBytes;
  // What the link carried after its header, cut to the buffer.
  const uint32_t link_header = link_type == capture::kLinkEthernet      ? 0
                               : link_type == capture::kLinkLinuxCooked ? 16
                                                                        : 0;
  const uint32_t made_header = link_type == capture::kLinkEthernet ? 0 : 14;
  const uint32_t payload = std::min(captured - link_header, capture::kMaxFrameBytes - made_header);
  Check(header.captured_bytes == made_header + payload);
  Check(payload == 0 ||
        std::memcmp(stored_frame + made_header, frame.get() + link_header, payload) == 0);
  // The length on the wire never shrinks below what the link had.
  if (link_type != capture::kLinkEthernet && link_type != capture::kLinkLinuxCooked)
    Check(header.original_bytes >= std::min<uint64_t>(original, UINT32_MAX - 14));
  auto exact = std::make_unique<uint8_t[]>(header.captured_bytes);
  std::memcpy(exact.get(), stored_frame, header.captured_bytes);
  CheckDecoded(exact.get(), header.captured_bytes);
  return 0;
}
