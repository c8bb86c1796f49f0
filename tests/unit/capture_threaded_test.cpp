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
  std::vector<std::unique_ptr<capture::ReplayDriver>> drivers;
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
    auto driver = std::make_unique<capture::ReplayDriver>();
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
    ASSERT_EQ(capture::AppendInterfaces(*driver, capture::Interfaces()), 0);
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
