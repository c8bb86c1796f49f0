#include "capture/packet_decode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An Ethernet II frame with an IPv4 header of header_words words and, after it,
// the first four transport bytes 0x12 0x34 0x56 0x78.
std::vector<uint8_t> Frame(uint8_t protocol, int header_words = 5, uint16_t ether_type = 0x0800,
                           uint8_t version = 4) {
  std::vector<uint8_t> f(14 + 4 * header_words + 8, 0);
  for (int i = 0; i < 6; ++i) {
    f[i] = static_cast<uint8_t>(0xD0 + i);
    f[6 + i] = static_cast<uint8_t>(0x50 + i);
  }
  f[12] = static_cast<uint8_t>(ether_type >> 8);
  f[13] = static_cast<uint8_t>(ether_type);
  uint8_t* ip = f.data() + 14;
  ip[0] = static_cast<uint8_t>((version << 4) | header_words);
  ip[2] = 0x05;  // total length 1500, big-endian
  ip[3] = 0xDC;
  ip[9] = protocol;
  const uint8_t addresses[] = {10, 0, 0, 1, 192, 168, 1, 2};
  for (int i = 0; i < 8; ++i) ip[12 + i] = addresses[i];
  // Option bytes, which must not be taken for ports.
  for (int i = 20; i < 4 * header_words; ++i) ip[i] = 0xEE;
  const uint8_t transport[] = {0x12, 0x34, 0x56, 0x78};
  for (int i = 0; i < 4; ++i) ip[4 * header_words + i] = transport[i];
  return f;
}

TEST(DecodeFrame, Ipv4Fields) {
  std::vector<uint8_t> f = Frame(6);
  capture::Packet p;
  ASSERT_TRUE(capture::DecodeFrame(f.data(), static_cast<uint32_t>(f.size()), p));
  EXPECT_EQ(p.length, 1500u);
  EXPECT_EQ(p.protocol, 6);
  const uint8_t source[] = {10, 0, 0, 1};
  const uint8_t destination[] = {192, 168, 1, 2};
  EXPECT_EQ(std::vector<uint8_t>(p.source, p.source + 4), std::vector<uint8_t>(source, source + 4));
  EXPECT_EQ(std::vector<uint8_t>(p.destination, p.destination + 4),
            std::vector<uint8_t>(destination, destination + 4));
  EXPECT_EQ(p.source_port, 0x1234);
  EXPECT_EQ(p.destination_port, 0x5678);
  EXPECT_EQ(p.frame, f.data());
  EXPECT_EQ(p.frame_bytes, f.size());
}

TEST(DecodeFrame, PortsAndDrops) {
  struct Case {
    const char* what;
    std::vector<uint8_t> frame;
    int captured;  // -1: the whole frame
    bool decoded;
    uint16_t source_port, destination_port;
  } cases[] = {
      {"UDP", Frame(17), -1, true, 0x1234, 0x5678},
      {"header with options: ports from byte 24", Frame(6, 6), -1, true, 0x1234, 0x5678},
      {"ICMP has no ports", Frame(1), -1, true, 0, 0},
      {"transport header not captured", Frame(6), 14 + 20 + 3, true, 0, 0},
      {"exactly the ports captured", Frame(17), 14 + 20 + 4, true, 0x1234, 0x5678},
      {"options not captured", Frame(6, 15), 14 + 40, true, 0, 0},
      {"IP header cut before the addresses end", Frame(6), 14 + 19, false, 0, 0},
      {"Ethernet header only", Frame(6), 14, false, 0, 0},
      {"VLAN tag", Frame(6, 5, 0x8100), -1, false, 0, 0},
      {"IPv6", Frame(6, 5, 0x86DD, 6), -1, false, 0, 0},
      {"IPv4 EtherType with version 6", Frame(6, 5, 0x0800, 6), -1, false, 0, 0},
  };
  for (Case& k : cases) {
    uint32_t captured = k.captured < 0 ? static_cast<uint32_t>(k.frame.size()) : k.captured;
    // The frame ends exactly where the capture does, so a read past it shows under ASan.
    std::vector<uint8_t> exact(k.frame.begin(), k.frame.begin() + captured);
    capture::Packet p;
    p.source_port = p.destination_port = 0xFFFF;
    EXPECT_EQ(capture::DecodeFrame(exact.data(), captured, p), k.decoded) << k.what;
    if (!k.decoded) continue;
    EXPECT_EQ(p.source_port, k.source_port) << k.what;
    EXPECT_EQ(p.destination_port, k.destination_port) << k.what;
  }
}

}  // namespace
