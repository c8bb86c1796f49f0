// Feeds a pcap or pcapng file to the replay driver and plays it through. Checks a
// pcap file against a reading of the file of its own: the driver opens exactly the files it can
// play (and says why it refuses the others), hands out every record that holds a frame in file
// order with its time stamp and bytes, cut to the receive buffer, and then nothing more.

#include <cstring>

#include "capture/link_frame.h"
#include "capture/network_driver.h"
#include "capture/packet_decode.h"
#include "capture/replay_driver.h"
#include "fuzz_support.h"

namespace {

using fuzz::Check;
namespace fs = std::filesystem;

fs::path& File() {
  static fs::path file;
  return file;
}

struct Reading {
  bool opens = false;
  std::vector<std::vector<uint8_t>> buffers;  // receive buffers, header and frame
};

uint32_t Field(const uint8_t* p, bool swapped) {
  uint32_t v = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
               (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
  return swapped ? __builtin_bswap32(v) : v;
}

Reading Read(const uint8_t* data, size_t size) {
  Reading reading;
  if (size < 24) return reading;
  uint32_t magic = Field(data, false);
  const bool swapped = magic == 0xD4C3B2A1 || magic == 0x4D3CB2A1;
  magic = Field(data, swapped);
  if (magic != 0xA1B2C3D4 && magic != 0xA1B23C4D) return reading;
  const bool nanoseconds = magic == 0xA1B23C4D;
  const uint16_t major = swapped ? static_cast<uint16_t>((data[4] << 8) | data[5])
                                 : static_cast<uint16_t>(data[4] | (data[5] << 8));
  if (major != 2) return reading;
  const int link_type = static_cast<int>(Field(data + 20, swapped) & 0xFFFF);
  if (!capture::IsSupportedLinkType(link_type)) return reading;
  reading.opens = true;
  for (size_t at = 24; size - at >= 16;) {
    const uint32_t seconds = Field(data + at, swapped);
    const uint32_t fraction = Field(data + at + 4, swapped);
    const uint32_t captured = Field(data + at + 8, swapped);
    const uint32_t original = Field(data + at + 12, swapped);
    at += 16;
    // A record claiming more than 16 MiB, or more than the file holds, ends it.
    if (captured > (16u << 20) || captured > size - at) break;
    const uint32_t kept = std::min<uint32_t>(captured, capture::kMaxFrameBytes + 16);
    std::vector<uint8_t> buffer(capture::kReceiveBufferBytes);
    if (capture::StoreFrame(link_type, data + at, kept, original, seconds,
                            nanoseconds ? fraction / 1000 : fraction, buffer.data())) {
      buffer.resize(capture::kReceiveHeaderBytes +
                    capture::GetReceiveHeader(buffer.data()).captured_bytes);
      reading.buffers.push_back(std::move(buffer));
    }
    at += captured;
  }
  return reading;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  File() = fuzz::MakeScratch("pcap-replay") / "capture.pcap";
  return 0;
}

// A pcapng file has no reading of its own here: it is played through to its end,
// where the sanitizers watch every read, and each packet handed out must fit.
void PlayPcapng() {
  capture::ReplayDriver driver;
  const bool opened = driver.Open(File().string());
  Check(opened == driver.LastError().empty());
  if (!opened) return;
  Check(driver.SetCaptureMode(capture::ReplayDriver::kAdapterHandle, capture::kCaptureModeLocal));
  std::vector<uint8_t> buffer(capture::kReceiveBufferBytes);
  capture::ReadRequest request;
  request.adapter = capture::ReplayDriver::kAdapterHandle;
  request.buffer = buffer.data();
  // Every packet takes at least a 12-byte block of the file.
  size_t played = 0;
  while (driver.ReadPacket(request)) {
    const capture::ReceiveHeader header = capture::GetReceiveHeader(buffer.data());
    Check(header.captured_bytes <= capture::kMaxFrameBytes);
    Check(header.original_bytes >= header.captured_bytes);
    Check(++played <= fs::file_size(File()) / 12);
  }
  Check(!driver.ReadPacket(request));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Check(fuzz::WriteBytes(File(), data, size));
  if (size >= 4 && Field(data, false) == 0x0A0D0D0A) {
    PlayPcapng();
    return 0;
  }
  const Reading expected = Read(data, size);

  capture::ReplayDriver driver;
  const bool opened = driver.Open(File().string());
  Check(opened == expected.opens);
  Check(opened == driver.LastError().empty());
  if (!opened) return 0;
  Check(driver.SetCaptureMode(capture::ReplayDriver::kAdapterHandle, capture::kCaptureModeLocal));

  std::vector<uint8_t> buffer(capture::kReceiveBufferBytes);
  capture::ReadRequest request;
  request.adapter = capture::ReplayDriver::kAdapterHandle;
  request.buffer = buffer.data();
  for (const std::vector<uint8_t>& want : expected.buffers) {
    Check(driver.ReadPacket(request));
    const capture::ReceiveHeader header = capture::GetReceiveHeader(buffer.data());
    Check(header.captured_bytes <= capture::kMaxFrameBytes);
    Check(std::memcmp(buffer.data(), want.data(), want.size()) == 0);
    capture::Packet packet;
    if (capture::DecodeFrame(buffer.data() + capture::kReceiveHeaderBytes, header.captured_bytes,
                             packet))
      Check(packet.frame_bytes == header.captured_bytes);
  }
  Check(!driver.ReadPacket(request));
  Check(!driver.ReadPacket(request));
  driver.ReleaseAdapter(capture::ReplayDriver::kAdapterHandle);
  return 0;
}
