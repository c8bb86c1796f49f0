#include "capture/replay_driver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "capture/packet_decode.h"
#include "capture_test_support.h"
#include "temp_directory.h"

using capture::ReplayDriver;
using testing_support::FrameSpec;
using testing_support::MakeEthernetFrame;
using testing_support::MakePcapImage;
using testing_support::PcapFileSpec;
using testing_support::PcapRecord;

namespace {

constexpr uint32_t kAdapter = ReplayDriver::kAdapterHandle;

struct Receive {
  uint8_t buffer[capture::kReceiveBufferBytes] = {};
  capture::ReadRequest request{kAdapter, buffer};
  capture::ReceiveHeader Header() const { return capture::GetReceiveHeader(buffer); }
  const uint8_t* Frame() const { return buffer + capture::kReceiveHeaderBytes; }
};

class ReplayFile : public ::testing::Test {
 protected:
  std::string Write(const PcapFileSpec& shape, const std::vector<PcapRecord>& records) {
    return WriteImage(MakePcapImage(shape, records));
  }
  std::string WriteImage(const std::vector<uint8_t>& image) {
    std::string path = directory_.Child("capture" + std::to_string(files_++) + ".pcap");
    EXPECT_TRUE(testing_support::WriteBytes(path, image));
    return path;
  }

  testing_support::TempDirectory directory_;
  int files_ = 0;
};

// A pcapng image built block by block, in either byte order; it starts with its
// section header.
struct NgImage {
  bool big_endian;
  std::vector<uint8_t> bytes;
  explicit NgImage(bool big = false, uint16_t major_version = 1) : big_endian(big) {
    std::vector<uint8_t> body;
    U32(body, 0x1A2B3C4D);
    U16(body, major_version);
    U16(body, 0);
    U32(body, 0xFFFFFFFF);  // section length unknown
    U32(body, 0xFFFFFFFF);
    Block(0x0A0D0D0A, body);
  }
  void U16(std::vector<uint8_t>& out, uint16_t v) const {
    out.push_back(static_cast<uint8_t>(big_endian ? v >> 8 : v));
    out.push_back(static_cast<uint8_t>(big_endian ? v : v >> 8));
  }
  void U32(std::vector<uint8_t>& out, uint32_t v) const {
    testing_support::AppendU32(out, v, big_endian);
  }
  void Block(uint32_t type, std::vector<uint8_t> body) {
    while (body.size() % 4 != 0) body.push_back(0);
    const uint32_t total = static_cast<uint32_t>(body.size() + 12);
    U32(bytes, type);
    U32(bytes, total);
    bytes.insert(bytes.end(), body.begin(), body.end());
    U32(bytes, total);
  }
  void Interface(uint16_t link_type, int nanosecond_digits = 0) {
    std::vector<uint8_t> body;
    U16(body, link_type);
    U16(body, 0);
    U32(body, 65535);
    if (nanosecond_digits) {
      U16(body, 9);  // if_tsresol
      U16(body, 1);
      body.insert(body.end(), {static_cast<uint8_t>(nanosecond_digits), 0, 0, 0});
      U16(body, 0);  // end of options
      U16(body, 0);
    }
    Block(1, body);
  }
  void Packet(uint32_t interface, uint64_t stamp, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> body;
    U32(body, interface);
    U32(body, static_cast<uint32_t>(stamp >> 32));
    U32(body, static_cast<uint32_t>(stamp));
    U32(body, static_cast<uint32_t>(data.size()));
    U32(body, static_cast<uint32_t>(data.size()));
    body.insert(body.end(), data.begin(), data.end());
    Block(6, body);
  }
  void Simple(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> body;
    U32(body, static_cast<uint32_t>(data.size()));
    body.insert(body.end(), data.begin(), data.end());
    Block(3, body);
  }
};

std::vector<PcapRecord> ThreeRecords(bool nanoseconds) {
  FrameSpec small;
  FrameSpec large;
  large.payload_bytes = 1600;  // a frame longer than the buffer holds
  FrameSpec icmp;
  icmp.protocol = 1;
  std::vector<PcapRecord> records(3);
  records[0] = {1700000000, nanoseconds ? 123456789u : 123456u, MakeEthernetFrame(small), 0};
  records[1] = {1700000001, nanoseconds ? 5000u : 5u, MakeEthernetFrame(large), 0};
  records[2] = {1700000002, 0, MakeEthernetFrame(icmp), 0};
  return records;
}

}  // namespace

TEST_F(ReplayFile, PlaysEveryByteOrderAndResolutionOnceThenEnds) {
  for (bool big_endian : {false, true}) {
    for (bool nanoseconds : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << "big endian " << big_endian << ", nanoseconds " << nanoseconds);
      std::vector<PcapRecord> records = ThreeRecords(nanoseconds);
      ReplayDriver driver;
      ASSERT_TRUE(driver.Open(Write({big_endian, nanoseconds, 1}, records))) << driver.LastError();

      capture::AdapterList list;
      ASSERT_TRUE(driver.ListAdapters(list));
      ASSERT_EQ(capture::GetAdapterCount(list), 1);
      capture::AdapterEntry entry = capture::GetAdapterEntry(list, 0);
      EXPECT_EQ(entry.name, "Replay");
      EXPECT_EQ(entry.handle, kAdapter);
      EXPECT_EQ(entry.medium, capture::kMedium8023);

      Receive receive;
      ASSERT_TRUE(driver.SetCaptureMode(kAdapter, capture::kCaptureModeLocal));
      ASSERT_TRUE(driver.ReadPacket(receive.request));
      EXPECT_EQ(receive.Header().seconds, 1700000000u);
      EXPECT_EQ(receive.Header().microseconds, 123456u);
      EXPECT_EQ(receive.Header().captured_bytes, records[0].data.size());
      EXPECT_EQ(receive.Header().original_bytes, records[0].data.size());
      EXPECT_EQ(0, std::memcmp(receive.Frame(), records[0].data.data(), records[0].data.size()));

      ASSERT_TRUE(driver.ReadPacket(receive.request));
      EXPECT_EQ(receive.Header().microseconds, 5u);
      EXPECT_EQ(receive.Header().captured_bytes, capture::kMaxFrameBytes);
      EXPECT_EQ(receive.Header().original_bytes, records[1].data.size());
      EXPECT_EQ(0, std::memcmp(receive.Frame(), records[1].data.data(), capture::kMaxFrameBytes));

      // The frame after the cut one is read whole: the cut skipped the right bytes.
      ASSERT_TRUE(driver.ReadPacket(receive.request));
      EXPECT_EQ(receive.Header().seconds, 1700000002u);
      EXPECT_EQ(0, std::memcmp(receive.Frame(), records[2].data.data(), records[2].data.size()));

      EXPECT_FALSE(driver.ReadPacket(receive.request));
      EXPECT_FALSE(driver.ReadPacket(receive.request));
    }
  }
}

TEST_F(ReplayFile, SignalsOnlyWhileItCanDeliver) {
  ReplayDriver driver;
  ASSERT_TRUE(driver.Open(Write({}, ThreeRecords(false))));
  platform::Event event(true);
  Receive receive;

  // No packets before a capture mode is set, and no signal either.
  ASSERT_TRUE(driver.SetPacketEvent(kAdapter, &event));
  EXPECT_FALSE(event.Wait(0));
  EXPECT_FALSE(driver.ReadPacket(receive.request));
  ASSERT_TRUE(driver.SetCaptureMode(kAdapter, capture::kCaptureModeAll));
  EXPECT_TRUE(event.Wait(0));

  // A stop in the middle keeps the place; the next capture goes on from there.
  event.Reset();
  ASSERT_TRUE(driver.ReadPacket(receive.request));
  ASSERT_TRUE(driver.SetPacketEvent(kAdapter, nullptr));
  ASSERT_TRUE(driver.SetCaptureMode(kAdapter, capture::kCaptureModeStop));
  ASSERT_TRUE(driver.ReleaseAdapter(kAdapter));
  EXPECT_FALSE(driver.ReadPacket(receive.request));
  ASSERT_TRUE(driver.SetPacketEvent(kAdapter, &event));
  ASSERT_TRUE(driver.SetCaptureMode(kAdapter, capture::kCaptureModeLocal));
  EXPECT_TRUE(event.Wait(0));
  ASSERT_TRUE(driver.ReadPacket(receive.request));
  EXPECT_EQ(receive.Header().seconds, 1700000001u);
  ASSERT_TRUE(driver.ReadPacket(receive.request));
  EXPECT_FALSE(driver.ReadPacket(receive.request));

  // At the end it never signals again.
  event.Reset();
  ASSERT_TRUE(driver.SetPacketEvent(kAdapter, &event));
  ASSERT_TRUE(driver.SetCaptureMode(kAdapter, capture::kCaptureModeLocal));
  EXPECT_FALSE(event.Wait(0));
}

// Unpaced, the time stamps do not matter: a minute's recording comes out at once,
// stamps going back and forth included.
TEST_F(ReplayFile, UnpacedPlaysEverythingAtOnceWhateverTheTimeStamps) {
  std::vector<PcapRecord> records = ThreeRecords(false);
  records[1].seconds = records[0].seconds + 60;
  records[2].seconds = records[0].seconds + 30;
  ReplayDriver driver;
  ASSERT_TRUE(driver.Open(Write({}, records)));
  platform::Event event(true);
  ASSERT_TRUE(driver.SetPacketEvent(kAdapter, &event));
  ASSERT_TRUE(driver.SetCaptureMode(kAdapter, capture::kCaptureModeLocal));
  EXPECT_TRUE(event.Wait(0));
  Receive receive;
  for (const PcapRecord& record : records) {
    ASSERT_TRUE(driver.ReadPacket(receive.request));
    EXPECT_EQ(receive.Header().seconds, record.seconds);
  }
  EXPECT_FALSE(driver.ReadPacket(receive.request));
}

TEST_F(ReplayFile, RejectsFilesItCannotPlay) {
  std::vector<uint8_t> good = MakePcapImage({}, ThreeRecords(false));
  std::vector<uint8_t> not_pcap = good;
  not_pcap[0] ^= 0xFF;
  std::vector<uint8_t> short_header(good.begin(), good.begin() + 20);
  std::vector<uint8_t> wrong_version = good;
  wrong_version[4] = 1;
  std::vector<uint8_t> unknown_link = MakePcapImage({false, false, 105}, ThreeRecords(false));
  NgImage wifi_ng;
  wifi_ng.Interface(105);
  NgImage no_interface;
  NgImage ng_version;
  ng_version.bytes[12] = 2;

  ReplayDriver driver;
  EXPECT_FALSE(driver.Open(directory_.Child("missing.pcap")));
  EXPECT_EQ(driver.LastError(), "it cannot be opened");
  struct Case {
    const std::vector<uint8_t>* image;
    const char* reason;
  } cases[] = {
      {&not_pcap, "it is neither a pcap nor a pcapng file"},
      {&short_header, "it is too short to be a capture file"},
      {&wrong_version, "it is pcap version 1, which this program does not read"},
      {&unknown_link, "its link type 105 is not one this program reads"},
      {&wifi_ng.bytes, "its link type 105 is not one this program reads"},
      {&no_interface.bytes, "it describes no capture interface"},
      {&ng_version.bytes, "it is pcapng version 2, which this program does not read"},
  };
  for (const Case& k : cases) {
    EXPECT_FALSE(driver.Open(WriteImage(*k.image)));
    EXPECT_EQ(driver.LastError(), k.reason);
  }
#ifndef _WIN32
  // A device's name is not opened at all (here it would be a playable file; on
  // Windows it cannot be made, and opening it is what must never happen).
  const std::string device = directory_.Child("COM1");
  ASSERT_TRUE(testing_support::WriteBytes(device, good));
  EXPECT_FALSE(driver.Open(device));
  EXPECT_EQ(driver.LastError(), "it names a device, not a file");
#endif
}

TEST_F(ReplayFile, PlaysPcapngInBothByteOrders) {
  FrameSpec shape;
  shape.source_port = 443;
  shape.destination_port = 50000;
  const std::vector<uint8_t> frame = MakeEthernetFrame(shape);
  const std::vector<uint8_t> ip = testing_support::MakeIpPacket(shape);
  for (bool big_endian : {false, true}) {
    SCOPED_TRACE(big_endian);
    NgImage ng(big_endian);
    ng.Interface(1);                     // microseconds
    ng.Interface(228, 9);                // bare IPv4, nanoseconds
    ng.Block(0x80000001, {1, 2, 3, 4});  // a block of nobody's: skipped
    ng.Packet(0, 1700000000ull * 1000000 + 250000, frame);
    ng.Packet(1, 1700000001ull * 1000000000 + 7000, ip);
    ng.Packet(5, 1, frame);  // no such interface: skipped
    ng.Simple(frame);
    ReplayDriver driver;
    ASSERT_TRUE(driver.Open(WriteImage(ng.bytes))) << driver.LastError();
    ASSERT_TRUE(driver.SetCaptureMode(kAdapter, capture::kCaptureModeLocal));
    Receive receive;
    ASSERT_TRUE(driver.ReadPacket(receive.request));
    EXPECT_EQ(receive.Header().seconds, 1700000000u);
    EXPECT_EQ(receive.Header().microseconds, 250000u);
    EXPECT_EQ(receive.Header().captured_bytes, frame.size());
    ASSERT_TRUE(driver.ReadPacket(receive.request));
    EXPECT_EQ(receive.Header().seconds, 1700000001u);
    EXPECT_EQ(receive.Header().microseconds, 7u);
    capture::Packet packet;
    ASSERT_TRUE(capture::DecodeFrame(receive.Frame(), receive.Header().captured_bytes, packet));
    EXPECT_EQ(packet.destination_port, 50000);
    ASSERT_TRUE(driver.ReadPacket(receive.request));  // the simple packet block
    EXPECT_EQ(receive.Header().captured_bytes, frame.size());
    EXPECT_FALSE(driver.ReadPacket(receive.request));
  }
}

TEST_F(ReplayFile, DamagedTailEndsThePlay) {
  std::vector<PcapRecord> records = ThreeRecords(false);
  std::vector<uint8_t> image = MakePcapImage({}, records);
  // Cut the last record in half.
  image.resize(image.size() - records[2].data.size() / 2);
  std::vector<uint8_t> absurd = MakePcapImage({}, {records[0]});
  std::vector<uint8_t> huge_record = MakePcapImage({}, {records[1]});
  huge_record[24 + 8] = 0xFF;  // captured length far beyond any record
  huge_record[24 + 11] = 0x7F;
  absurd.insert(absurd.end(), huge_record.begin() + 24, huge_record.end());

  for (const auto* file : {&image, &absurd}) {
    ReplayDriver driver;
    ASSERT_TRUE(driver.Open(WriteImage(*file)));
    ASSERT_TRUE(driver.SetCaptureMode(kAdapter, capture::kCaptureModeLocal));
    Receive receive;
    int played = 0;
    while (driver.ReadPacket(receive.request)) ++played;
    EXPECT_EQ(played, file == &image ? 2 : 1);
  }
}

// Sections follow each other, each in its own byte order; one of a format version
// this reader does not know ends the play, whatever comes after it.
TEST_F(ReplayFile, PcapngSectionOfAnUnknownVersionEndsThePlay) {
  const std::vector<uint8_t> frame = MakeEthernetFrame(FrameSpec{});
  std::vector<uint8_t> image;
  for (uint16_t major : {1, 1, 2, 1}) {
    NgImage section(image.empty(), major);
    section.Interface(1);
    section.Packet(0, 1, frame);
    image.insert(image.end(), section.bytes.begin(), section.bytes.end());
  }
  ReplayDriver driver;
  ASSERT_TRUE(driver.Open(WriteImage(image))) << driver.LastError();
  ASSERT_TRUE(driver.SetCaptureMode(kAdapter, capture::kCaptureModeLocal));
  Receive receive;
  int played = 0;
  while (driver.ReadPacket(receive.request)) ++played;
  EXPECT_EQ(played, 2);
}

// Links without an Ethernet header come out as Ethernet II, so the decoder sees
// the same packet whichever way the file was recorded.
TEST_F(ReplayFile, OtherLinkTypesBecomeEthernet) {
  FrameSpec shape;
  shape.protocol = 6;
  shape.source_port = 443;
  shape.destination_port = 50000;
  std::vector<uint8_t> ip = testing_support::MakeIpPacket(shape);
  std::vector<uint8_t> cooked = {0,    0,    0,    1,    0, 6, 0xAA, 0xBB,
                                 0xCC, 0xDD, 0xEE, 0xFF, 0, 0, 0x08, 0x00};
  cooked.insert(cooked.end(), ip.begin(), ip.end());
  // The second cooked layout: protocol first, the address length in byte 11.
  std::vector<uint8_t> cooked2 = {0x08, 0x00, 0,    0,    0,    0,    0,    2,    0, 1,
                                  0,    6,    0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0, 0};
  cooked2.insert(cooked2.end(), ip.begin(), ip.end());
  // The loopback links' address family (IPv4: 2), in either byte order on the null
  // link, whichever the machine that recorded it used.
  auto loopback = [&ip](std::vector<uint8_t> family) {
    family.insert(family.end(), ip.begin(), ip.end());
    return family;
  };

  struct Case {
    uint32_t link_type;
    std::vector<uint8_t> data;
  } cases[] = {{1, MakeEthernetFrame(shape)},
               {101, ip},
               {12, ip},
               {113, cooked},
               {276, cooked2},
               {228, ip},
               {0, loopback({2, 0, 0, 0})},
               {0, loopback({0, 0, 0, 2})},
               {108, loopback({0, 0, 0, 2})}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link_type);
    ReplayDriver driver;
    ASSERT_TRUE(driver.Open(Write({false, false, c.link_type}, {{1, 2, c.data, 0}})));
    ASSERT_TRUE(driver.SetCaptureMode(kAdapter, capture::kCaptureModeLocal));
    Receive receive;
    ASSERT_TRUE(driver.ReadPacket(receive.request));
    EXPECT_EQ(receive.Header().captured_bytes, ip.size() + 14);
    capture::Packet packet;
    ASSERT_TRUE(capture::DecodeFrame(receive.Frame(), receive.Header().captured_bytes, packet));
    EXPECT_EQ(packet.length, ip.size());
    EXPECT_EQ(packet.protocol, 6);
    EXPECT_EQ(packet.source_port, 443);
    EXPECT_EQ(packet.destination_port, 50000);
    EXPECT_EQ(packet.destination[3], 2);
    if (c.link_type == 113 || c.link_type == 276) {
      EXPECT_EQ(receive.Frame()[6], 0xAA);  // the sender's address
    }
  }
}

// The Ethernet header made up for a bare IP packet counts on the wire, without
// wrapping a damaged record's length round to a small one.
TEST_F(ReplayFile, MadeUpHeaderAddsToTheLengthOnTheWire) {
  const std::vector<uint8_t> ip = testing_support::MakeIpPacket(FrameSpec{});
  struct Case {
    uint32_t original;
    uint32_t on_wire;
  } cases[] = {{100, 114}, {UINT32_MAX - 14, UINT32_MAX}, {UINT32_MAX - 3, UINT32_MAX}};
  for (const Case& c : cases) {
    ReplayDriver driver;
    ASSERT_TRUE(driver.Open(Write({false, false, 101}, {{1, 2, ip, c.original}})));
    ASSERT_TRUE(driver.SetCaptureMode(kAdapter, capture::kCaptureModeLocal));
    Receive receive;
    ASSERT_TRUE(driver.ReadPacket(receive.request));
    EXPECT_EQ(receive.Header().original_bytes, c.on_wire) << c.original;
  }
}

TEST_F(ReplayFile, PacketFilterRoundTripsThroughTheValueBlock) {
  ReplayDriver driver;
  ASSERT_TRUE(driver.Open(Write({}, {})));
  uint32_t value = 0;
  ASSERT_TRUE(capture::QueryPacketFilter(driver, kAdapter, value));
  EXPECT_EQ(value, capture::kDefaultPacketFilter);
  ASSERT_TRUE(capture::SetPacketFilter(driver, kAdapter, capture::kPacketTypePromiscuous));
  ASSERT_TRUE(capture::QueryPacketFilter(driver, kAdapter, value));
  EXPECT_EQ(value, capture::kPacketTypePromiscuous);

  capture::AdapterValueBlock block;
  capture::PutAdapterValue(block, {kAdapter, 0x00010101, 4, 0});  // an object we do not know
  EXPECT_FALSE(driver.QueryAdapterValue(block));
  EXPECT_FALSE(capture::QueryPacketFilter(driver, kAdapter + 1, value));
}
