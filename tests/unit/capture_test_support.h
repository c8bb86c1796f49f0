// Frames and classic pcap files made by the tests themselves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace testing_support {

struct FrameSpec {
  uint8_t source[4] = {10, 0, 0, 1};
  uint8_t destination[4] = {10, 0, 0, 2};
  uint8_t protocol = 17;
  uint16_t source_port = 1000;
  uint16_t destination_port = 2000;
  uint32_t payload_bytes = 10;
};

// The IPv4 packet alone (header of 20 bytes, 8 bytes of ports and length for TCP
// and UDP, then payload bytes counting up).
inline std::vector<uint8_t> MakeIpPacket(const FrameSpec& shape) {
  uint32_t transport = shape.protocol == 6 || shape.protocol == 17 ? 8 : 0;
  uint32_t total = 20 + transport + shape.payload_bytes;
  std::vector<uint8_t> ip(total, 0);
  ip[0] = 0x45;
  ip[2] = static_cast<uint8_t>(total >> 8);
  ip[3] = static_cast<uint8_t>(total);
  ip[8] = 64;
  ip[9] = shape.protocol;
  for (int i = 0; i < 4; ++i) {
    ip[12 + i] = shape.source[i];
    ip[16 + i] = shape.destination[i];
  }
  if (transport) {
    ip[20] = static_cast<uint8_t>(shape.source_port >> 8);
    ip[21] = static_cast<uint8_t>(shape.source_port);
    ip[22] = static_cast<uint8_t>(shape.destination_port >> 8);
    ip[23] = static_cast<uint8_t>(shape.destination_port);
  }
  for (uint32_t i = 20 + transport; i < total; ++i) ip[i] = static_cast<uint8_t>(i);
  return ip;
}

// The IPv4 packet in an Ethernet II frame between two made-up stations.
inline std::vector<uint8_t> MakeEthernetFrame(const FrameSpec& shape) {
  std::vector<uint8_t> frame = {0x02, 0, 0, 0, 0, 0x02, 0x02, 0, 0, 0, 0, 0x01, 0x08, 0x00};
  std::vector<uint8_t> ip = MakeIpPacket(shape);
  frame.insert(frame.end(), ip.begin(), ip.end());
  return frame;
}

struct PcapRecord {
  uint32_t seconds = 0;
  uint32_t fraction = 0;  // microseconds or nanoseconds, as the file says
  std::vector<uint8_t> data;
  uint32_t original_bytes = 0;  // 0: the data's size
};

struct PcapFileSpec {
  bool big_endian = false;
  bool nanoseconds = false;
  uint32_t link_type = 1;
};

inline void AppendU32(std::vector<uint8_t>& out, uint32_t v, bool big_endian) {
  for (int i = 0; i < 4; ++i) {
    int shift = big_endian ? 24 - 8 * i : 8 * i;
    out.push_back(static_cast<uint8_t>(v >> shift));
  }
}

inline std::vector<uint8_t> MakePcapImage(const PcapFileSpec& shape,
                                          const std::vector<PcapRecord>& records) {
  std::vector<uint8_t> out;
  AppendU32(out, shape.nanoseconds ? 0xA1B23C4D : 0xA1B2C3D4, shape.big_endian);
  uint32_t version = shape.big_endian ? (2u << 16) | 4u : (4u << 16) | 2u;
  AppendU32(out, version, shape.big_endian);  // major 2, minor 4 as two 16-bit fields
  AppendU32(out, 0, shape.big_endian);        // time zone
  AppendU32(out, 0, shape.big_endian);        // accuracy
  AppendU32(out, 262144, shape.big_endian);   // snapshot length
  AppendU32(out, shape.link_type, shape.big_endian);
  for (const PcapRecord& record : records) {
    AppendU32(out, record.seconds, shape.big_endian);
    AppendU32(out, record.fraction, shape.big_endian);
    AppendU32(out, static_cast<uint32_t>(record.data.size()), shape.big_endian);
    AppendU32(
        out,
        record.original_bytes ? record.original_bytes : static_cast<uint32_t>(record.data.size()),
        shape.big_endian);
    out.insert(out.end(), record.data.begin(), record.data.end());
  }
  return out;
}

inline bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  platform::File file = platform::File::Create(path);
  return file.IsOpen() && file.Write(bytes.data(), static_cast<int64_t>(bytes.size())) ==
                              static_cast<int64_t>(bytes.size());
}

}  // namespace testing_support
