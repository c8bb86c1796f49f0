// Capture threads replaying recorded files into the filter engine while the
// user-interface thread rebuilds the active Filters: every byte is counted once.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/crc32.h"
#include "capture/capture_thread.h"
#include "capture/replay_driver.h"
#include "capture_test_support.h"
#include "filters/filter_matching.h"
#include "temp_directory.h"

namespace {

constexpr int kSources = 2;
constexpr int kPackets = 5000;

// Fits the classifier to the sink's signature, which also hands over the interface. It runs on the
// capture threads while the test's own thread rebuilds the Filters.
void Classify(const capture::Interface&, const capture::Packet& packet) {
  filters::ClassifyPacket(packet);
}

// The expected totals are added up while the files are made, then compared exactly with the
// counters, so one packet lost or counted twice during a rebuild fails the test.
TEST(CaptureIntoFilters, ReplayedTrafficIsCountedExactlyWhileFiltersAreRebuilt) {
  testing_support::TempDirectory directory;
  std::vector<std::shared_ptr<capture::ReplayDriver>> drivers;
  capture::MonitoredInterfaces monitored;
  uint64_t all_bytes = 0;
  uint64_t udp_bytes = 0;
  for (int s = 0; s < kSources; ++s) {
    std::vector<testing_support::PcapRecord> records;
    for (int i = 0; i < kPackets; ++i) {
      testing_support::FrameSpec shape;
      // Sizes run through 0 to 399 bytes, and the source number shifts them so that the two files
      // differ.
      shape.payload_bytes = static_cast<uint32_t>((i * 13 + s) % 400);
      // Packets 0, 1, 2, 3 get protocols 1, 17, 6, 17, so half of the traffic is UDP.
      shape.protocol = i % 4 == 0 ? 1 : i % 2 == 0 ? 6 : 17;
      testing_support::PcapRecord record;
      record.data = testing_support::MakeEthernetFrame(shape);
      // The Ethernet header of 14 bytes is not counted. Packet 1 of source 0 has 13 bytes of
      // payload and counts 20 + 8 + 13 = 41.
      uint64_t length = record.data.size() - 14;
      all_bytes += length;
      if (shape.protocol == 17) udp_bytes += length;
      records.push_back(std::move(record));
    }
    std::string path = directory.Child("replay" + std::to_string(s) + ".pcap");
    ASSERT_TRUE(testing_support::WriteBytes(path, testing_support::MakePcapImage({}, records)));
    auto driver = std::make_shared<capture::ReplayDriver>();
    std::string name = "Replay" + std::to_string(s);
    ASSERT_TRUE(driver->Open(path, name));
    drivers.push_back(std::move(driver));
    // Interfaces are picked by the checksum of their name, so this must be the name given to Open.
    monitored.ids[s] = base::Crc32(name.c_str());
  }
  monitored.count = kSources;

  filters::ResetFilterEngine();
  filters::Filter all = filters::NewFilterTemplate("All");
  filters::Filter udp = filters::NewFilterTemplate("UDP");
  udp.config.protocol_include.rules[0] = filters::MakeProtocolRule(filters::kProtocolThis, 17);
  filters::LiveFilters().Append(all);
  filters::LiveFilters().Append(udp);
  base::LocalTimeSnapshot now;
  // Built before the capture starts, so that the first packets already meet both Filters.
  filters::RebuildActiveFilters(now);

  capture::FreeInterfaces();
  for (auto& driver : drivers)
    ASSERT_EQ(capture::AppendInterfaces(driver, capture::Interfaces()), 0);
  // Set before monitoring starts, or packets replayed early would miss the counters.
  capture::SetPacketSink(Classify);
  capture::StartMonitoring(monitored);

  // Rebuild, with a Filter coming and going, until every byte has been counted.
  for (int round = 0; round < 30000 && all.HourCounter().upload < all_bytes; ++round) {
    base::GrowableArray<filters::Filter> replacement;
    // The copies put into the list share their counters with the local Filter, which is why the
    // loop can watch its progress through the local one.
    replacement.Append(all);
    // Coming and going between the other two, this Filter moves UDP from one list position to
    // another while packets are being classified.
    if (round % 2 == 0) replacement.Append(filters::DefaultInternetFilter());
    replacement.Append(udp);
    filters::LiveFilters() = std::move(replacement);
    now.minute = static_cast<uint16_t>(round % 60);
    filters::RebuildActiveFilters(now);
    platform::SleepMilliseconds(round % 3 == 0 ? 1 : 0);
  }
  platform::SleepMilliseconds(20);  // room for a double count to show
  // Capture ends before the sink is removed and the counters are compared, so no thread is still
  // adding to them.
  capture::StopAllCapture();
  capture::SetPacketSink(nullptr);

  // Each packet is expected under upload and download alike, so both halves hold the full total.
  EXPECT_EQ(all.HourCounter(), (base::TrafficCounter{all_bytes, all_bytes}));
  EXPECT_EQ(udp.HourCounter(), (base::TrafficCounter{udp_bytes, udp_bytes}));
  // The capture threads have ended, and with them their hold on old snapshots.
  EXPECT_EQ(filters::ReclaimSnapshots(), 0);
  capture::FreeInterfaces();
  filters::ResetFilterEngine();
}

}  // namespace
