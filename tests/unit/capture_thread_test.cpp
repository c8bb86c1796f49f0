#include "capture/capture_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/crc32.h"
#include "capture_test_support.h"
#include "fake_network_driver.h"

using capture::Interfaces;
using testing_support::FakeNetworkDriver;
using testing_support::MakeAdapter;
using Calls = std::vector<std::string>;

namespace {

class CaptureControl : public ::testing::Test {
 protected:
  void SetUp() override {
    capture::FreeInterfaces();
    // {B}'s MAC address is the one the test frames are sent to.
    driver_->adapters = {MakeAdapter("\\DEVICE\\{A}", 7), MakeAdapter("\\DEVICE\\{B}", 8, 0x02),
                         MakeAdapter("\\DEVICE\\{C}", 9)};
    ASSERT_EQ(capture::AppendInterfaces(driver_, Interfaces()), 0);
  }
  void TearDown() override {
    capture::StopAllCapture();
    capture::FreeInterfaces();
    capture::SetPacketSink(nullptr);
  }
  // The calls made since the last look.
  Calls Take() {
    Calls taken;
    taken.swap(driver_->calls);
    return taken;
  }

  std::shared_ptr<FakeNetworkDriver> driver_ = std::make_shared<FakeNetworkDriver>();
};

}  // namespace

TEST_F(CaptureControl, StartAndStopDriveTheAdapterInOrder) {
  struct Case {
    const char* name;
    bool all_traffic;
    bool fail_query, fail_promiscuous, fail_other, fail_event;
    bool started;
    bool all_traffic_after;
    Calls start;
    Calls stop;
    bool fail_mode = false;
  } cases[] = {
      {"local",
       false,
       false,
       false,
       false,
       false,
       true,
       false,
       {"query", "set 0xB", "event on", "mode 12"},
       {"event off", "mode 0", "release"}},
      {"all traffic",
       true,
       false,
       false,
       false,
       false,
       true,
       true,
       {"query", "set 0x20", "event on", "mode 92"},
       {"event off", "mode 0", "set 0xB", "release"}},
      {"promiscuous refused",
       true,
       false,
       true,
       false,
       false,
       true,
       false,
       {"query", "set 0x20", "set 0xB", "event on", "mode 12"},
       {"event off", "mode 0", "release"}},
      {"filter unknown",
       true,
       true,
       false,
       false,
       false,
       true,
       true,
       {"query", "event on", "mode 92"},
       // Nothing was read, so nothing is put back.
       {"event off", "mode 0", "release"}},
      {"filter cannot be restored",
       false,
       false,
       false,
       true,
       false,
       false,
       false,
       {"query", "set 0xB"},
       {}},
      {"event refused",
       true,
       false,
       false,
       false,
       true,
       false,
       true,
       {"query", "set 0x20", "event on", "set 0xB"},
       {}},
      // Without the mode nothing arrives: the start stops the adapter again.
      {"mode refused",
       true,
       false,
       false,
       false,
       false,
       false,
       true,
       {"query", "set 0x20", "event on", "mode 92", "event off", "mode 0", "set 0xB", "release"},
       {},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    driver_->fail_query = c.fail_query;
    driver_->fail_set_promiscuous = c.fail_promiscuous;
    driver_->fail_set_other = c.fail_other;
    driver_->fail_packet_event = c.fail_event;
    driver_->fail_capture_mode = c.fail_mode;
    Take();
    EXPECT_EQ(capture::StartCapture(1, c.all_traffic), c.started);
    EXPECT_EQ(Take(), c.start);
    EXPECT_EQ(Interfaces()[1].IsCapturing(), c.started);
    EXPECT_EQ(Interfaces()[1].all_traffic, c.all_traffic_after);
    capture::StopCapture(1);
    EXPECT_EQ(Take(), c.stop);
    EXPECT_FALSE(Interfaces()[1].IsCapturing());
    TearDown();
  }
}

TEST_F(CaptureControl, SavedFilterIsTheOneFromBeforeTheFirstChange) {
  ASSERT_TRUE(capture::StartCapture(0, true));
  // Restarting a running entry stops it first.
  ASSERT_TRUE(capture::StartCapture(0, true));
  // Someone else left the adapter promiscuous in between; the first value still wins.
  driver_->packet_filter = capture::kPacketTypePromiscuous;
  Take();
  capture::StopCapture(0);
  EXPECT_EQ(Take(), (Calls{"event off", "mode 0", "set 0xB", "release"}));
  EXPECT_EQ(Interfaces()[0].saved_packet_filter, capture::kDefaultPacketFilter);
  // Stopping an idle entry does nothing.
  capture::StopCapture(0);
  capture::StopCapture(-1);
  capture::StopCapture(99);
  EXPECT_TRUE(Take().empty());
  EXPECT_FALSE(capture::StartCapture(99, false));
}

TEST_F(CaptureControl, MonitoringFindsInterfacesByNameChecksum) {
  capture::MonitoredInterfaces monitored;
  monitored.count = 4;
  monitored.ids[0] = base::Crc32("\\DEVICE\\{C}");
  monitored.modes[0] = 0;
  monitored.ids[1] = base::Crc32("\\DEVICE\\{GONE}");  // no longer reported
  monitored.modes[1] = 1;
  monitored.ids[2] = base::Crc32("\\DEVICE\\{A}");
  monitored.modes[2] = 0;
  monitored.ids[3] = base::Crc32("\\DEVICE\\{C}");  // again: the last mode wins
  monitored.modes[3] = 1;
  ASSERT_TRUE(capture::StartCapture(1, false));
  capture::StartMonitoring(monitored);
  EXPECT_TRUE(Interfaces()[0].IsCapturing());
  EXPECT_FALSE(Interfaces()[0].all_traffic);
  EXPECT_FALSE(Interfaces()[1].IsCapturing());  // not monitored: stopped
  EXPECT_TRUE(Interfaces()[2].IsCapturing());
  EXPECT_TRUE(Interfaces()[2].all_traffic);

  // A count beyond the record's room uses the sixteen it has.
  monitored.count = 200;
  capture::StartMonitoring(monitored);
  EXPECT_TRUE(Interfaces()[2].IsCapturing());
}

TEST_F(CaptureControl, ARecordingCountsWhateverTheSettingsMonitor) {
  driver_->recording = true;
  capture::MonitoredInterfaces monitored;  // settings made for another network
  monitored.count = 2;
  monitored.ids[0] = base::Crc32("\\DEVICE\\{LIVE}");
  monitored.modes[0] = 0;
  monitored.ids[1] = base::Crc32("\\DEVICE\\{B}");  // the one adapter they name keeps its mode
  monitored.modes[1] = 1;
  capture::StartMonitoring(monitored);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(Interfaces()[i].IsCapturing()) << i;
    EXPECT_EQ(Interfaces()[i].all_traffic, i == 1) << i;
  }
}

namespace {
std::atomic<int> g_delivered{0};
std::atomic<uint32_t> g_last_length{0};
std::atomic<uint32_t> g_last_ports{0};
std::atomic<bool> g_other_interface{false};
void CountPacket(const capture::Interface& entry, const capture::Packet& packet) {
  if (std::string(entry.name) != "\\DEVICE\\{B}") g_other_interface.store(true);
  g_last_length.store(packet.length);
  g_last_ports.store((static_cast<uint32_t>(packet.source_port) << 16) | packet.destination_port);
  g_delivered.fetch_add(1);
}
bool WaitForCount(int count) {
  for (int i = 0; i < 500 && g_delivered.load() < count; ++i) platform::SleepMilliseconds(10);
  return g_delivered.load() == count;
}
}  // namespace

TEST_F(CaptureControl, ThreadHandsIpv4PacketsToTheSink) {
  g_delivered.store(0);
  capture::SetPacketSink(CountPacket);
  ASSERT_TRUE(capture::StartCapture(1, false));

  testing_support::FrameSpec udp;
  udp.source_port = 53;
  udp.destination_port = 40000;
  std::vector<uint8_t> ipv4 = testing_support::MakeEthernetFrame(udp);
  std::vector<uint8_t> vlan = ipv4;
  vlan[12] = 0x81;
  std::vector<uint8_t> ipv6 = ipv4;
  ipv6[12] = 0x86;
  ipv6[13] = 0xDD;
  driver_->Queue(vlan);
  driver_->Queue(ipv6);
  driver_->Queue(ipv4);
  ASSERT_TRUE(WaitForCount(1));
  EXPECT_EQ(g_last_length.load(), ipv4.size() - 14);
  EXPECT_EQ(g_last_ports.load(), (53u << 16) | 40000u);

  // The decoder sees no more than the buffer holds, whatever the header claims.
  driver_->Queue(ipv4, 100000);
  // Only the addresses were captured: counted, without ports.
  driver_->Queue(ipv4, 14 + 20);
  ASSERT_TRUE(WaitForCount(3));
  EXPECT_EQ(g_last_ports.load(), 0u);

  capture::StopCapture(1);
  driver_->Queue(ipv4);
  platform::SleepMilliseconds(50);
  EXPECT_EQ(g_delivered.load(), 3);
  EXPECT_FALSE(g_other_interface.load());
}

TEST_F(CaptureControl, LocalModeCountsOnlyTheInterfacesOwnFrames) {
  testing_support::FrameSpec udp;
  const std::vector<uint8_t> to_us = testing_support::MakeEthernetFrame(udp);  // to 02::02
  auto with_macs = [&](std::vector<uint8_t> destination, std::vector<uint8_t> source) {
    std::vector<uint8_t> frame = to_us;
    std::copy(destination.begin(), destination.end(), frame.begin());
    std::copy(source.begin(), source.end(), frame.begin() + 6);
    return frame;
  };
  const std::vector<uint8_t> own = {0x02, 0, 0, 0, 0, 0x02};
  const std::vector<uint8_t> other = {0x02, 0, 0, 0, 0, 0x05};
  const std::vector<uint8_t> other2 = {0x02, 0, 0, 0, 0, 0x06};
  const std::vector<std::vector<uint8_t>> frames = {
      with_macs(own, other),                                   // to this interface
      with_macs(other, own),                                   // from it
      with_macs({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, other),  // broadcast
      with_macs({0x01, 0x00, 0x5E, 0, 0, 0xFB}, other),        // IPv4 multicast
      with_macs({0x33, 0x33, 0, 0, 0, 0x01}, other),           // IPv6 multicast
      with_macs(other2, other),  // between two other hosts: a promiscuous card's
  };
  struct Case {
    const char* what;
    int index;
    bool all_traffic;
    int delivered;
  } cases[] = {
      {"local mode", 1, false, 5},
      {"all traffic", 1, true, 6},
      {"local mode, MAC address unknown", 2, false, 6},
  };
  capture::SetPacketSink(CountPacket);
  std::memset(Interfaces()[2].mac_address, 0, sizeof(Interfaces()[2].mac_address));
  for (const Case& k : cases) {
    g_delivered.store(0);
    ASSERT_TRUE(capture::StartCapture(k.index, k.all_traffic)) << k.what;
    for (const auto& frame : frames) driver_->Queue(frame);
    // The last frame counts in every case: once it is in, the others were decided.
    driver_->Queue(with_macs(own, other));
    WaitForCount(k.delivered + 1);
    capture::StopCapture(k.index);
    EXPECT_EQ(g_delivered.load(), k.delivered + 1) << k.what;
  }
}
