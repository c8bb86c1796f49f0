// The stopwatch's arithmetic: elapsed time and rates on wrapping 32-bit ticks,
// the totals of the chosen Filters against their snapshots, and those totals
// going on across an hour close and a clearing of the statistics.
#include "details/stopwatch.h"

#include <gtest/gtest.h>

#include <string>

#include "filters/filter_matching.h"
#include "filters/filter_record.h"
#include "statistics/hour_key.h"
#include "statistics/statistics_file.h"
#include "temp_directory.h"

namespace {

using namespace details;
using base::TrafficCounter;

TEST(Stopwatch, ElapsedTimeText) {
  struct Case {
    uint32_t ms;
    const char* text;
  } cases[] = {{0, "00:00:00"},
               {999, "00:00:00"},
               {61'000, "00:01:01"},
               {86'399'999, "23:59:59"},
               {86'400'000, "00:00:00"},  // a day later it starts again
               {90'061'000, "01:01:01"},
               // The longest a 32-bit tick count measures: 1193 h 2 min 47 s.
               {0xFFFFFFFFu, "17:02:47"}};
  for (const Case& c : cases) {
    EXPECT_EQ(FormatElapsed(c.ms), c.text) << c.ms;
  }
}

// Ticks as a sequence of (milliseconds after start, download totals).
struct Step {
  uint32_t after_ms;
  uint64_t download;
  uint64_t current;
  uint64_t maximum;
  uint64_t average;
};

TEST(Stopwatch, RatesAcrossTicksAndTheTickCountsWrap) {
  const Step steps[] = {
      {1000, 0, 0, 0, 0},  // nothing yet: current 0
      {2000, 200'000, 200'000, 200'000, 100'000},
      {2500, 300'000, 200'000, 200'000, 120'000},  // a half second
      {3500, 300'000, 0, 200'000, 85'714},         // no growth: current 0
      {10'000, 1'000'000, 107'692, 200'000, 100'000},
  };
  for (uint32_t start : {0u, 5'000u, 0xFFFFF000u}) {  // the last wraps during the run
    StopwatchState state;
    StartStopwatch(state, start);
    for (const Step& step : steps) {
      const uint32_t elapsed = TickStopwatch(state, start + step.after_ms, {0, step.download});
      EXPECT_EQ(elapsed, step.after_ms) << start;
      EXPECT_EQ(state.totals.download, step.download);
      EXPECT_EQ(state.current_rates.download, step.current) << step.after_ms << " from " << start;
      EXPECT_EQ(state.maximum_rates.download, step.maximum);
      EXPECT_EQ(state.average_rates.download, step.average);
      EXPECT_EQ(state.totals.upload, 0u);
      EXPECT_EQ(state.average_rates.upload, 0u);
    }
  }
}

TEST(Stopwatch, TwoTicksInOneMillisecondNeverDivideByZero) {
  StopwatchState state;
  StartStopwatch(state, 777);
  // At the start tick itself, and twice at the same tick.
  EXPECT_EQ(TickStopwatch(state, 777, {10, 1000}), 1u);
  EXPECT_EQ(state.average_rates.download, 1'000'000u);
  EXPECT_EQ(state.current_rates.upload, 10'000u);
  TickStopwatch(state, 777, {20, 1000});
  EXPECT_EQ(state.current_rates.download, 0u);
  EXPECT_EQ(state.current_rates.upload, 10'000u);  // 10 more bytes in "1 ms"
}

TEST(Stopwatch, RestartKeepsTheMaximumUntilReset) {
  StopwatchState state;
  StartStopwatch(state, 0);
  TickStopwatch(state, 1000, {0, 50'000});
  state.running = false;  // Stop
  // Start again from a new snapshot: totals restart at 0, so the first tick has
  // no growth over the old totals.
  StartStopwatch(state, 60'000);
  TickStopwatch(state, 61'000, {0, 1'000});
  EXPECT_EQ(state.totals.download, 1'000u);
  EXPECT_EQ(state.current_rates.download, 0u);
  EXPECT_EQ(state.maximum_rates.download, 50'000u);
  EXPECT_EQ(state.average_rates.download, 1'000u);
  ResetStopwatch(state, 70'000);
  EXPECT_TRUE(state.running);
  EXPECT_EQ(state.maximum_rates.download, 0u);
  EXPECT_EQ(state.totals.download, 0u);
  EXPECT_EQ(state.start_tick, 70'000u);
  EXPECT_EQ(state.last_tick, 70'000u);
}

class StopwatchTotalsTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    filters::ResetFilterEngine();
    statistics::ResetStatisticsKeys();
  }
  static base::GrowableArray<filters::Filter>& Live() { return filters::LiveFilters(); }
  static void Add(filters::Filter& filter, uint64_t upload, uint64_t download) {
    filter.shared->hour_counter.AddUpload(upload);
    filter.shared->hour_counter.AddDownload(download);
  }
};

TEST_F(StopwatchTotalsTest, ChosenFiltersOfAnEditedCopyCountWithTheLiveOnes) {
  for (const char* name : {"A", "B", "C"}) Live().Append(filters::NewFilterTemplate(name));
  Add(Live()[0], 1, 1000);
  Add(Live()[1], 2, 2000);
  TakeStopwatchSnapshot(Live());
  Add(Live()[0], 10, 100);
  Add(Live()[1], 20, 200);
  Add(Live()[2], 30, 300);
  // The dialog's copy shares the counters; its own snapshots are stale.
  base::GrowableArray<filters::Filter> copy;
  for (const filters::Filter& filter : Live()) copy.Append(filter);
  for (filters::Filter& filter : copy) filter.stopwatch_snapshot = {};
  copy[0].config.selected_stopwatch = 1;
  copy[1].config.selected_stopwatch = 0;
  copy[2].config.selected_stopwatch = 1;
  EXPECT_EQ(StopwatchTotals(copy, Live()), (TrafficCounter{40, 400}));
  // A Filter new in the copy, not counted anywhere yet.
  copy.Append(filters::NewFilterTemplate("New"));
  copy[3].config.selected_stopwatch = 1;
  EXPECT_EQ(StopwatchTotals(copy, Live()), (TrafficCounter{40, 400}));
  for (filters::Filter& filter : copy) filter.config.selected_stopwatch = 0;
  EXPECT_EQ(StopwatchTotals(copy, Live()), (TrafficCounter{}));
}

TEST_F(StopwatchTotalsTest, TotalsGoOnAcrossAnHourCloseAndAClearing) {
  testing_support::TempDirectory dir;
  for (const char* name : {"A", "B"}) Live().Append(filters::NewFilterTemplate(name));
  for (filters::Filter& filter : Live()) filter.config.selected_stopwatch = 1;
  const statistics::HourKey h10 = statistics::MakeHourKey(26, 12, 21, 10);
  const statistics::HourKey h11 = statistics::MakeHourKey(26, 12, 21, 11);
  ASSERT_EQ(statistics::SaveStatistics(Live(), dir.Path(), h10), 0);
  Add(Live()[0], 5'000, 50'000);
  TakeStopwatchSnapshot(Live());
  Add(Live()[0], 100, 1'000);
  Add(Live()[1], 200, 2'000);
  EXPECT_EQ(StopwatchTotals(Live(), Live()), (TrafficCounter{300, 3'000}));
  // The hour closes: the counters restart from zero, the stopwatch does not.
  ASSERT_EQ(statistics::SaveStatistics(Live(), dir.Path(), h11), 0);
  EXPECT_EQ(Live()[0].HourCounter(), (TrafficCounter{}));
  EXPECT_EQ(StopwatchTotals(Live(), Live()), (TrafficCounter{300, 3'000}));
  Add(Live()[0], 1, 10);
  EXPECT_EQ(StopwatchTotals(Live(), Live()), (TrafficCounter{301, 3'010}));
  // Clearing a Filter's statistics zeroes its counter too.
  statistics::ClearFilterStatistics(Live(), dir.Path(), "B");
  EXPECT_EQ(StopwatchTotals(Live(), Live()), (TrafficCounter{301, 3'010}));
  Add(Live()[1], 4, 40);
  EXPECT_EQ(StopwatchTotals(Live(), Live()), (TrafficCounter{305, 3'050}));
  // A new snapshot starts from zero again.
  TakeStopwatchSnapshot(Live());
  EXPECT_EQ(StopwatchTotals(Live(), Live()), (TrafficCounter{}));
}

}  // namespace
