// Several capture threads at once, each playing its own recorded file, started and
// stopped over and over while they run: every packet must reach the sink once.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "base/crc32.h"
#include "capture/capture_thread.h"
#include "capture/replay_driver.h"
#include "capture_test_support.h"
#include "fake_network_driver.h"
#include "temp_directory.h"

namespace {

constexpr int kSources = 4;
const int kPackets[kSources] = {20000, 12000, 6000, 1};

std::atomic<uint64_t> g_packets[kSources];
std::atomic<uint64_t> g_bytes[kSources];
std::atomic<int> g_strangers{0};

// Adapters are named "Replay0" to "Replay3".
void CountPacket(const capture::Interface& entry, const capture::Packet& packet) {
  int source = entry.name[6] - '0';
  if (source < 0 || source >= kSources) {
    g_strangers.fetch_add(1);
    return;
  }
  uint64_t seen = g_packets[source].fetch_add(1, std::memory_order_relaxed);
  g_bytes[source].fetch_add(packet.length, std::memory_order_relaxed);
  // A sink that now and then takes its time, so that stops fall in mid-drain.
  if (seen % 16 == 15) platform::SleepMilliseconds(1);
}

bool AllCounted(const uint64_t* expected_packets) {
  for (int s = 0; s < kSources; ++s)
    if (g_packets[s].load() < expected_packets[s]) return false;
  return true;
}

}  // namespace

TEST(CaptureThreads, RepeatedStartAndStopNeitherLosesNorDoublesPackets) {
  testing_support::TempDirectory directory;
  std::vector<std::shared_ptr<capture::ReplayDriver>> drivers;
  uint64_t expected_packets[kSources];
  uint64_t expected_bytes[kSources];
  capture::MonitoredInterfaces monitored;
  for (int s = 0; s < kSources; ++s) {
    std::vector<testing_support::PcapRecord> records;
    expected_bytes[s] = 0;
    for (int i = 0; i < kPackets[s]; ++i) {
      testing_support::FrameSpec shape;
      shape.payload_bytes = static_cast<uint32_t>((i * 7 + s) % 300);
      shape.protocol = i % 3 == 0 ? 6 : 17;
      testing_support::PcapRecord record;
      record.data = testing_support::MakeEthernetFrame(shape);
      expected_bytes[s] += record.data.size() - 14;
      records.push_back(std::move(record));
    }
    // Frames that are not IPv4 go past the sink.
    testing_support::PcapRecord arp;
    arp.data = testing_support::MakeEthernetFrame({});
    arp.data[12] = 0x08;
    arp.data[13] = 0x06;
    records.insert(records.begin() + records.size() / 2, arp);
    expected_packets[s] = static_cast<uint64_t>(kPackets[s]);

    std::string path = directory.Child("source" + std::to_string(s) + ".pcap");
    ASSERT_TRUE(testing_support::WriteBytes(path, testing_support::MakePcapImage({}, records)));
    auto driver = std::make_shared<capture::ReplayDriver>();
    std::string name = "Replay" + std::to_string(s);
    ASSERT_TRUE(driver->Open(path, name));
    drivers.push_back(std::move(driver));
    monitored.ids[s] = base::Crc32(name.c_str());
    monitored.modes[s] = static_cast<uint8_t>(s % 2);
    g_packets[s].store(0);
    g_bytes[s].store(0);
  }
  monitored.count = kSources;

  capture::FreeInterfaces();
  for (auto& driver : drivers)
    ASSERT_EQ(capture::AppendInterfaces(driver, capture::Interfaces()), 0);
  ASSERT_EQ(capture::Interfaces().Count(), kSources);
  capture::SetPacketSink(CountPacket);

  for (int round = 0; round < 30; ++round) {
    capture::StartMonitoring(monitored);
    for (int s = 0; s < kSources; ++s) ASSERT_TRUE(capture::Interfaces()[s].IsCapturing());
    platform::SleepMilliseconds(static_cast<uint32_t>(round % 4));
    if (round % 3 == 0) {
      // A single interface restarted while the others run.
      ASSERT_TRUE(capture::StartCapture(round % kSources, true));
    }
    capture::StopAllCapture();
  }

  // The stops above must have cut the drains short, or this test shows nothing.
  EXPECT_LT(g_packets[0].load(), expected_packets[0]);
  capture::StartMonitoring(monitored);
  for (int i = 0; i < 3000 && !AllCounted(expected_packets); ++i) platform::SleepMilliseconds(10);
  // Give any double delivery the chance to show.
  platform::SleepMilliseconds(50);
  capture::StopAllCapture();
  capture::SetPacketSink(nullptr);

  for (int s = 0; s < kSources; ++s) {
    SCOPED_TRACE(s);
    EXPECT_EQ(g_packets[s].load(), expected_packets[s]);
    EXPECT_EQ(g_bytes[s].load(), expected_bytes[s]);
    EXPECT_FALSE(capture::Interfaces()[s].IsCapturing());
  }
  EXPECT_EQ(g_strangers.load(), 0);
  capture::FreeInterfaces();
}

namespace {

std::atomic<int> g_held_delivered{0};
void CountHeldDriverPacket(const capture::Interface&, const capture::Packet&) {
  g_held_delivered.fetch_add(1);
}

bool WaitForDelivered(int count) {
  for (int i = 0; i < 500 && g_held_delivered.load() < count; ++i) platform::SleepMilliseconds(10);
  return g_held_delivered.load() == count;
}

// One interface whose capture thread is stuck in a read and has been left behind
// by a stop with a short limit (on Windows it is ended forcibly instead, and what
// it held stays allocated).
class AbandonedCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_ = std::make_shared<testing_support::FakeNetworkDriver>();
    fake_->adapters = {testing_support::MakeAdapter("\\DEVICE\\{A}", 7, 0x02)};
    session_ = fake_;
    capture::FreeInterfaces();
    ASSERT_EQ(capture::AppendInterfaces(fake_, capture::Interfaces()), 0);
    g_held_delivered.store(0);
    capture::SetPacketSink(CountHeldDriverPacket);
    ASSERT_TRUE(capture::StartCapture(0, false));
    gate_ = fake_->HoldNextRead();
    fake_->Queue(testing_support::MakeEthernetFrame({}));  // wakes the thread into the read
    ASSERT_TRUE(gate_->held.Wait(5000));
    stuck_state_ = capture::Interfaces()[0].capture;
    capture::StopCapture(0, 50);
    ASSERT_FALSE(capture::Interfaces()[0].IsCapturing());
  }
  void TearDown() override {
    gate_->open.Set();
    capture::FreeInterfaces();
    capture::SetPacketSink(nullptr);
  }

  std::shared_ptr<testing_support::FakeNetworkDriver> fake_;
  std::weak_ptr<capture::NetworkDriver> session_;
  std::shared_ptr<testing_support::FakeNetworkDriver::ReadGate> gate_;
  std::weak_ptr<capture::CaptureState> stuck_state_;
};

}  // namespace

// Once the list and every other holder have let go, the stuck thread alone keeps
// the session; when its read returns it ends and lets go too.
TEST_F(AbandonedCapture, TheThreadLeftBehindOwnsItsSession) {
  capture::FreeInterfaces();
  fake_.reset();
  EXPECT_FALSE(session_.expired());
  gate_->open.Set();
#ifndef _WIN32
  for (int i = 0; i < 500 && !session_.expired(); ++i) platform::SleepMilliseconds(10);
  EXPECT_TRUE(session_.expired()) << "the thread left behind did not end after its read";
  // What its read took from the source it handed on, with its own copy of the entry.
  EXPECT_EQ(g_held_delivered.load(), 1);
#endif
}

// The entry starts again beside the stuck thread with a thread and state of its
// own; the stuck one, once its read returns, ends rather than joining the new run.
TEST_F(AbandonedCapture, TheEntryRestartsBesideIt) {
  ASSERT_TRUE(capture::StartCapture(0, false));
  EXPECT_TRUE(WaitForDelivered(1));  // the frame the stuck thread never got to
  gate_->open.Set();
#ifndef _WIN32
  for (int i = 0; i < 500 && !stuck_state_.expired(); ++i) platform::SleepMilliseconds(10);
  EXPECT_TRUE(stuck_state_.expired()) << "the thread left behind runs on";
#endif
  EXPECT_TRUE(capture::Interfaces()[0].IsCapturing());
  fake_->Queue(testing_support::MakeEthernetFrame({}));
  EXPECT_TRUE(WaitForDelivered(2));
}
