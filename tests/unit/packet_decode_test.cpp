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
      {"VLAN EtherType before a bare IPv4 header", Frame(6, 5, 0x8100), -1, false, 0, 0},
      {"IPv6 EtherType before an IPv4 header", Frame(6, 5, 0x86DD, 4), -1, false, 0, 0},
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

// ---- Tagged frames, PPPoE and IPv6 ------------------------------------------

// A frame built from its parts: the EtherType stack (tags and their TCIs), an
// optional PPPoE session header with its PPP protocol, then the IP packet.
struct FrameBuilder {
  std::vector<uint8_t> bytes;
  FrameBuilder() {
    for (int i = 0; i < 12; ++i) bytes.push_back(static_cast<uint8_t>(0xA0 + i));
  }
  FrameBuilder& U16(uint16_t v) {
    bytes.push_back(static_cast<uint8_t>(v >> 8));
    bytes.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  FrameBuilder& Tag(uint16_t tpid) { return U16(tpid).U16(0x0064); }
  FrameBuilder& Pppoe(uint16_t ppp_protocol) {
    U16(0x8864);
    bytes.insert(bytes.end(), {0x11, 0x00, 0x12, 0x34, 0x05, 0xD0});
    return U16(ppp_protocol);
  }
  FrameBuilder& Bytes(const std::vector<uint8_t>& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
    return *this;
  }
};

// An IPv4 packet: 20-byte header, protocol, then ports 0x1234 -> 0x5678.
std::vector<uint8_t> Ipv4Packet(uint8_t protocol) {
  std::vector<uint8_t> ip(28, 0);
  ip[0] = 0x45;
  ip[2] = 0x00;
  ip[3] = 28;
  ip[9] = protocol;
  ip[12] = 10;
  ip[15] = 1;
  ip[16] = 10;
  ip[19] = 2;
  ip[20] = 0x12, ip[21] = 0x34, ip[22] = 0x56, ip[23] = 0x78;
  return ip;
}

// An extension header of the given type: bytes long, next header first.
std::vector<uint8_t> Extension(uint8_t type, uint8_t next, int bytes) {
  std::vector<uint8_t> h(bytes, 0xEE);
  h[0] = next;
  h[1] = type == 51 ? static_cast<uint8_t>(bytes / 4 - 2) : static_cast<uint8_t>(bytes / 8 - 1);
  return h;
}
// A fragment header; offset in 8-byte units.
std::vector<uint8_t> Fragment(uint8_t next, uint16_t offset, bool more) {
  uint16_t field = static_cast<uint16_t>(offset << 3 | (more ? 1 : 0));
  return {next, 0, static_cast<uint8_t>(field >> 8), static_cast<uint8_t>(field), 0, 0, 0, 7};
}

// An IPv6 packet: fixed header with first_next, the extension headers, then the
// transport bytes 0x1234 0x5678 ...; the payload length counts all that follows.
std::vector<uint8_t> Ipv6Packet(uint8_t first_next, const std::vector<std::vector<uint8_t>>& ext,
                                int transport_bytes = 8) {
  std::vector<uint8_t> ip(40, 0);
  ip[0] = 0x60;
  ip[6] = first_next;
  ip[7] = 64;
  ip[8] = 0x20, ip[9] = 0x01, ip[10] = 0x0d, ip[11] = 0xb8, ip[23] = 1;  // 2001:db8::1
  ip[24] = 0xfe, ip[25] = 0x80, ip[39] = 2;                              // fe80::2
  for (const auto& h : ext) ip.insert(ip.end(), h.begin(), h.end());
  std::vector<uint8_t> transport = {0x12, 0x34, 0x56, 0x78, 0, 0, 0, 0};
  transport.resize(transport_bytes, 0);
  ip.insert(ip.end(), transport.begin(), transport.end());
  const size_t payload = ip.size() - 40;
  ip[4] = static_cast<uint8_t>(payload >> 8);
  ip[5] = static_cast<uint8_t>(payload);
  return ip;
}

TEST(DecodeFrame, Ipv6Fields) {
  std::vector<uint8_t> f = FrameBuilder().U16(0x86DD).Bytes(Ipv6Packet(6, {})).bytes;
  capture::Packet p;
  ASSERT_TRUE(capture::DecodeFrame(f.data(), static_cast<uint32_t>(f.size()), p));
  EXPECT_EQ(p.version, 6);
  EXPECT_EQ(p.length, 48u);
  EXPECT_EQ(p.protocol, 6);
  const uint8_t source[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  const uint8_t destination[16] = {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
  EXPECT_EQ(std::vector<uint8_t>(p.source, p.source + 16),
            std::vector<uint8_t>(source, source + 16));
  EXPECT_EQ(std::vector<uint8_t>(p.destination, p.destination + 16),
            std::vector<uint8_t>(destination, destination + 16));
  EXPECT_EQ(p.source_port, 0x1234);
  EXPECT_EQ(p.destination_port, 0x5678);
  EXPECT_EQ(p.frame, f.data());
}

TEST(DecodeFrame, LinkLayersExtensionHeadersAndTruncation) {
  using B = FrameBuilder;
  const auto v4 = Ipv4Packet(17);
  const auto v6 = Ipv6Packet(17, {});
  struct Case {
    const char* what;
    std::vector<uint8_t> frame;
    int cut;  // bytes taken off the end of the frame
    bool decoded;
    uint8_t version, protocol;
    uint32_t length;
    uint16_t source_port;  // the destination port is 0x5678 exactly when this is 0x1234
  } cases[] = {
      {"802.1Q IPv4", B().Tag(0x8100).U16(0x0800).Bytes(v4).bytes, 0, true, 4, 17, 28, 0x1234},
      {"802.1ad IPv6", B().Tag(0x88A8).U16(0x86DD).Bytes(v6).bytes, 0, true, 6, 17, 48, 0x1234},
      {"Q-in-Q 0x88A8 + 0x8100", B().Tag(0x88A8).Tag(0x8100).U16(0x0800).Bytes(v4).bytes, 0, true,
       4, 17, 28, 0x1234},
      {"two 0x9100 tags", B().Tag(0x9100).Tag(0x9100).U16(0x86DD).Bytes(v6).bytes, 0, true, 6, 17,
       48, 0x1234},
      {"three tags are not read",
       B().Tag(0x8100).Tag(0x8100).Tag(0x8100).U16(0x0800).Bytes(v4).bytes, 0, false, 0, 0, 0, 0},
      {"tag cut before its EtherType", B().Tag(0x8100).bytes, 1, false, 0, 0, 0, 0},
      {"tagged ARP", B().Tag(0x8100).U16(0x0806).Bytes(v4).bytes, 0, false, 0, 0, 0, 0},
      {"PPPoE IPv4", B().Pppoe(0x0021).Bytes(v4).bytes, 0, true, 4, 17, 28, 0x1234},
      {"PPPoE IPv6", B().Pppoe(0x0057).Bytes(v6).bytes, 0, true, 6, 17, 48, 0x1234},
      {"tagged PPPoE IPv6", B().Tag(0x8100).Pppoe(0x0057).Bytes(v6).bytes, 0, true, 6, 17, 48,
       0x1234},
      {"PPPoE LCP", B().Pppoe(0xC021).Bytes(v4).bytes, 0, false, 0, 0, 0, 0},
      {"PPPoE header cut", B().Pppoe(0x0021).bytes, 1, false, 0, 0, 0, 0},
      {"PPPoE discovery", B().U16(0x8863).Bytes(v4).bytes, 0, false, 0, 0, 0, 0},
      {"hop-by-hop", B().U16(0x86DD).Bytes(Ipv6Packet(0, {Extension(0, 6, 8)})).bytes, 0, true, 6,
       6, 56, 0x1234},
      {"routing + destination options",
       B().U16(0x86DD).Bytes(Ipv6Packet(43, {Extension(43, 60, 24), Extension(60, 17, 16)})).bytes,
       0, true, 6, 17, 88, 0x1234},
      {"authentication header (4-byte units)",
       B().U16(0x86DD).Bytes(Ipv6Packet(51, {Extension(51, 6, 12)})).bytes, 0, true, 6, 6, 60,
       0x1234},
      {"first fragment keeps its ports",
       B().U16(0x86DD).Bytes(Ipv6Packet(44, {Fragment(17, 0, true)})).bytes, 0, true, 6, 17, 56,
       0x1234},
      {"later fragment has no ports",
       B().U16(0x86DD).Bytes(Ipv6Packet(44, {Fragment(17, 185, false)})).bytes, 0, true, 6, 17, 56,
       0},
      {"ICMPv6", B().U16(0x86DD).Bytes(Ipv6Packet(58, {})).bytes, 0, true, 6, 58, 48, 0},
      {"ESP stops the walk", B().U16(0x86DD).Bytes(Ipv6Packet(50, {})).bytes, 0, true, 6, 50, 48,
       0},
      {"no next header", B().U16(0x86DD).Bytes(Ipv6Packet(59, {})).bytes, 0, true, 6, 59, 48, 0},
      {"extension header past the capture: its successor, no ports",
       B().U16(0x86DD).Bytes(Ipv6Packet(60, {Extension(60, 6, 64)}, 0)).bytes, 40, true, 6, 6, 104,
       0},
      {"extension header's first bytes not captured",
       B().U16(0x86DD).Bytes(Ipv6Packet(0, {}, 0)).bytes, 0, true, 6, 0, 40, 0},
      {"fragment header cut",
       B().U16(0x86DD).Bytes(Ipv6Packet(44, {Fragment(6, 0, true)}, 0)).bytes, 1, true, 6, 44, 48,
       0},
      {"TCP header cut before the ports", B().U16(0x86DD).Bytes(Ipv6Packet(6, {}, 3)).bytes, 0,
       true, 6, 6, 43, 0},
      {"IPv6 header cut before the destination ends",
       B().U16(0x86DD).Bytes(Ipv6Packet(6, {}, 0)).bytes, 1, false, 0, 0, 0, 0},
      {"version 4 under the IPv6 EtherType", B().U16(0x86DD).Bytes(Ipv4Packet(6)).bytes, 0, false,
       0, 0, 0, 0},
  };
  for (Case& k : cases) {
    const uint32_t captured = static_cast<uint32_t>(k.frame.size() - k.cut);
    // The frame ends exactly where the capture does, so a read past it shows under ASan.
    std::vector<uint8_t> exact(k.frame.begin(), k.frame.begin() + captured);
    capture::Packet p;
    p.source_port = p.destination_port = 0xFFFF;
    ASSERT_EQ(capture::DecodeFrame(exact.data(), captured, p), k.decoded) << k.what;
    if (!k.decoded) continue;
    EXPECT_EQ(p.version, k.version) << k.what;
    EXPECT_EQ(p.protocol, k.protocol) << k.what;
    EXPECT_EQ(p.length, k.length) << k.what;
    EXPECT_EQ(p.source_port, k.source_port) << k.what;
    EXPECT_EQ(p.destination_port, k.source_port == 0x1234 ? 0x5678 : 0) << k.what;
    EXPECT_EQ(p.source[0], k.version == 4 ? 10 : 0x20) << k.what;
  }
}

// The capture keeps kLongestHeaderChainBytes of a frame: the longest chain it is
// built for decodes whole from that, and one longer than it still counts the IP
// header's length, with the protocol and ports as far as the walk could read.
TEST(DecodeFrame, SnapshotCoversTheLongestChainAndALongerOneKeepsItsLength) {
  const int payload = 1000;
  auto chain = [&](int routing_bytes) {
    return FrameBuilder()
        .Tag(0x88A8)
        .Tag(0x8100)
        .Pppoe(0x0057)
        .Bytes(
            Ipv6Packet(0,
                       {Extension(0, 60, 8), Extension(60, 43, 8), Extension(43, 44, routing_bytes),
                        Fragment(51, 0, true), Extension(51, 60, 24), Extension(60, 17, 8)},
                       8 + payload))
        .bytes;
  };
  struct Case {
    const char* what;
    int routing_bytes;
    uint8_t protocol;
    uint16_t source_port;
  } cases[] = {
      {"the longest chain", 24, 17, 0x1234},
      {"8 bytes longer: the last header runs past the snapshot", 32, 17, 0},
      {"48 bytes longer: the routing header runs past it", 72, 44, 0},
  };
  for (const Case& k : cases) {
    std::vector<uint8_t> frame = chain(k.routing_bytes);
    if (k.routing_bytes == 24) {
      EXPECT_EQ(frame.size() - 4 - payload, capture::kLongestHeaderChainBytes) << k.what;
    }
    const uint32_t ip_length = static_cast<uint32_t>(frame.size() - 30);
    std::vector<uint8_t> snapshot(frame.begin(), frame.begin() + capture::kLongestHeaderChainBytes);
    capture::Packet p;
    ASSERT_TRUE(capture::DecodeFrame(snapshot.data(), static_cast<uint32_t>(snapshot.size()), p))
        << k.what;
    EXPECT_EQ(p.version, 6) << k.what;
    EXPECT_EQ(p.length, ip_length) << k.what;
    EXPECT_EQ(p.protocol, k.protocol) << k.what;
    EXPECT_EQ(p.source_port, k.source_port) << k.what;
    EXPECT_EQ(p.destination_port, k.source_port ? 0x5678 : 0) << k.what;
  }
}

}  // namespace
