// Plays a capture file through the replay driver and the packet decoder, as a
// capture thread does, and prints one line per decoded IP packet:
//   VERSION SOURCE DESTINATION PROTOCOL LENGTH
// with the addresses as hexadecimal bytes (4 for IPv4, 16 for IPv6) and the length
// the Filters count. Frames that carry no IP print nothing. A file that cannot be
// played prints the reason on standard error and exits with 2.
//   replay_tally FILE
#include <cstdint>
#include <cstdio>
#include <vector>

#include "capture/network_driver.h"
#include "capture/packet_decode.h"
#include "capture/replay_driver.h"

namespace {

void PrintAddress(const uint8_t* address, int bytes) {
  std::putchar(' ');
  for (int i = 0; i < bytes; ++i) std::printf("%02x", address[i]);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: replay_tally FILE\n");
    return 2;
  }
  capture::ReplayDriver driver;
  if (!driver.Open(argv[1]) ||
      !driver.SetCaptureMode(capture::ReplayDriver::kAdapterHandle, capture::kCaptureModeAll)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], driver.LastError().c_str());
    return 2;
  }
  std::vector<uint8_t> buffer(capture::kReceiveBufferBytes);
  const capture::ReadRequest request{capture::ReplayDriver::kAdapterHandle, buffer.data()};
  while (driver.ReadPacket(request)) {
    const capture::ReceiveHeader header = capture::GetReceiveHeader(buffer.data());
    capture::Packet packet;
    if (!capture::DecodeFrame(buffer.data() + capture::kReceiveHeaderBytes, header.captured_bytes,
                              packet))
      continue;
    const int address_bytes = capture::IsIpv6(packet) ? 16 : 4;
    std::printf("%d", packet.version);
    PrintAddress(packet.source, address_bytes);
    PrintAddress(packet.destination, address_bytes);
    std::printf(" %u %u\n", packet.protocol, packet.length);
  }
  return 0;
}
