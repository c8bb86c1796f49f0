// Capture threads count into a Filter's hour counter while the user-interface
// thread saves and closes hour after hour: every byte ends up in exactly one record.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "filters/filter_matching.h"
#include "filters/filter_record.h"
#include "statistics/statistics_file.h"
#include "temp_directory.h"

namespace {

using namespace statistics;

TEST(StatisticsThreaded, ClosingHoursWhileCaptureCountsLosesNothing) {
  testing_support::TempDirectory dir;
  filters::ResetFilterEngine();
  ResetStatisticsKeys();
  filters::LiveFilters().Append(filters::NewFilterTemplate("LAN"));
  // Capture threads reach the counter through the shared part only, never the list.
  std::shared_ptr<filters::FilterShared> shared = filters::LiveFilters()[0].shared;

  constexpr int kThreads = 4;
  std::atomic<bool> running{true};
  std::vector<uint64_t> uploaded(kThreads), downloaded(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      uint64_t up = 0, down = 0;
      for (uint64_t n = 1; running.load(std::memory_order_relaxed); ++n) {
        shared->hour_counter.AddUpload(n % 1500);
        up += n % 1500;
        if (n % 3 == 0) {
          shared->hour_counter.AddDownload(n % 700 + 1);
          down += n % 700 + 1;
        }
      }
      uploaded[t] = up;
      downloaded[t] = down;
    });
  }

  HourKey hour = MakeHourKey(4, 12, 31, 20);
  for (int i = 0; i < 300; ++i) {
    SaveStatistics(filters::LiveFilters(), dir.Path(), hour);
    if (i % 3 != 0) hour = AddToKey(hour, 0, 0, 0, 1);  // some hours are saved twice
  }
  running = false;
  for (std::thread& thread : threads) thread.join();
  // Close the last hour and write the new one: the file now holds every byte.
  SaveStatistics(filters::LiveFilters(), dir.Path(), AddToKey(hour, 0, 0, 0, 1));

  uint64_t expected_up = 0, expected_down = 0;
  for (int t = 0; t < kThreads; ++t) {
    expected_up += uploaded[t];
    expected_down += downloaded[t];
  }
  std::ifstream in(dir.Native("LAN.sts"), std::ios::binary);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_EQ(bytes.size() % kHourRecordBytes, 0u);
  uint64_t stored_up = 0, stored_down = 0;
  HourKey previous = 0;
  for (size_t at = 0; at < bytes.size(); at += kHourRecordBytes) {
    HourRecord record = DecodeHourRecord(bytes.data() + at);
    EXPECT_GT(record.key, previous);  // sorted, no hour twice
    previous = record.key;
    stored_up += record.counts.upload;
    stored_down += record.counts.download;
  }
  EXPECT_GT(expected_up, 0u);
  EXPECT_EQ(stored_up, expected_up);
  EXPECT_EQ(stored_down, expected_down);
  EXPECT_EQ(bytes.size() / kHourRecordBytes, 201u);  // 200 hours of the loop, then the new one

  filters::ResetFilterEngine();
  ResetStatisticsKeys();
}

}  // namespace
