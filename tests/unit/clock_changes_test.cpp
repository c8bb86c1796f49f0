// The program's clocks jumping: the calendar set back or forward, daylight saving
// changing the local hour, the tick stopping for a while (sleep, a busy machine)
// and the millisecond tick wrapping. The tick's minute work, the statistics files,
// the graph rates and the alerts are driven together through the same runs, the
// way the main window's tick drives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "alerts/alert_evaluation.h"
#include "base/local_time.h"
#include "filters/filter_matching.h"
#include "filters/filter_record.h"
#include "graphs/graph_sampling.h"
#include "statistics/calendar.h"
#include "statistics/statistics_file.h"
#include "temp_directory.h"

namespace {

using base::TrafficCounter;
using statistics::HourKey;

void Add(TrafficCounter& sum, const TrafficCounter& more) {
  sum.upload += more.upload;
  sum.download += more.download;
}

// ---- The tick's schedule -------------------------------------------------------

TEST(TickSchedule, MinuteWorkAndTheTenMinuteSaveFollowEveryChange) {
  constexpr int64_t kMinute = 1'800'000'000 - 1'800'000'000 % 600;  // second 0 of a slot
  struct Case {
    const char* what;
    std::vector<int64_t> ticks;
    std::vector<bool> minute;       // per tick after the first
    std::vector<bool> ten_minutes;  // likewise
  } cases[] = {
      {"every second", {kMinute - 2, kMinute - 1, kMinute, kMinute + 1}, {0, 1, 0}, {0, 1, 0}},
      {"second 0 missed", {kMinute - 1, kMinute + 1, kMinute + 2}, {1, 0}, {1, 0}},
      {"two ticks in one second", {kMinute, kMinute, kMinute + 1}, {0, 0}, {0, 0}},
      {"set back within the minute", {kMinute + 30, kMinute + 10}, {0}, {0}},
      {"set back an hour", {kMinute + 30, kMinute + 30 - 3600}, {1}, {1}},
      {"set back a second over the minute", {kMinute, kMinute - 1}, {1}, {1}},
      {"forward a day", {kMinute + 5, kMinute + 5 + 86400}, {1}, {1}},
      {"thirty minutes without ticks", {kMinute + 17, kMinute + 17 + 1800}, {1}, {1}},
      {"an hour per tick off the minute",
       {kMinute + 30, kMinute + 30 + 3600, kMinute + 30 + 7200},
       {1, 1},
       {1, 1}},
      {"next minute, same ten minutes", {kMinute + 59, kMinute + 60}, {1}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    base::TickSchedule schedule;
    schedule.Next(c.ticks[0]);
    for (size_t i = 1; i < c.ticks.size(); ++i) {
      base::TickWork work = schedule.Next(c.ticks[i]);
      EXPECT_EQ(work.minute, c.minute[i - 1]) << "tick " << i;
      EXPECT_EQ(work.ten_minutes, c.ten_minutes[i - 1]) << "tick " << i;
    }
  }
  // The first tick is measured against the second before it.
  EXPECT_TRUE(base::TickSchedule().Next(kMinute).minute);
  EXPECT_TRUE(base::TickSchedule().Next(kMinute).ten_minutes);
  EXPECT_FALSE(base::TickSchedule().Next(kMinute + 1).minute);
  EXPECT_TRUE(base::TickSchedule().Next(kMinute + 60).minute);
  EXPECT_FALSE(base::TickSchedule().Next(kMinute + 60).ten_minutes);
  EXPECT_TRUE(base::TickSchedule().Next(-3600).minute) << "before 1970 too";
  EXPECT_FALSE(base::TickSchedule().Next(-3599).minute);
}

// ---- A local time zone with daylight saving ------------------------------------

int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

int64_t Utc(int year, int month, int day, int hour, int minute, int second) {
  return DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

// One hour ahead of UTC, two in summer: summer time starts at 01:00 UTC on
// 29 March 2026 (local 02:00 becomes 03:00) and ends at 01:00 UTC on 25 October
// (local 03:00 becomes 02:00 again).
const int64_t kSummerStarts = Utc(2026, 3, 29, 1, 0, 0);
const int64_t kSummerEnds = Utc(2026, 10, 25, 1, 0, 0);

// The key of the local hour, as the time snapshot makes it: local time, so keys
// skip an hour when summer time starts and repeat one when it ends.
HourKey LocalHourKey(int64_t t) {
  const int64_t local = t + (t >= kSummerStarts && t < kSummerEnds ? 7200 : 3600);
  const int64_t days = local / 86400;
  int year = 1970, month = 1, day = 1;
  // Walk from 1970 by whole years and months; runs stay within a few years.
  while (DaysFromCivil(year + 1, 1, 1) <= days) ++year;
  while (month < 12 && DaysFromCivil(year, month + 1, 1) <= days) ++month;
  day = static_cast<int>(days - DaysFromCivil(year, month, 1)) + 1;
  return statistics::MakeHourKey(year - 2000, month, day, static_cast<int>(local % 86400 / 3600));
}

TEST(LocalZone, HourKeysSkipAndRepeatAtTheChanges) {
  using statistics::MakeHourKey;
  EXPECT_EQ(LocalHourKey(kSummerStarts - 1), MakeHourKey(26, 3, 29, 1));
  EXPECT_EQ(LocalHourKey(kSummerStarts), MakeHourKey(26, 3, 29, 3));
  EXPECT_EQ(LocalHourKey(kSummerEnds - 1), MakeHourKey(26, 10, 25, 2));
  EXPECT_EQ(LocalHourKey(kSummerEnds), MakeHourKey(26, 10, 25, 2));
  EXPECT_EQ(LocalHourKey(kSummerEnds + 3600), MakeHourKey(26, 10, 25, 3));
  EXPECT_EQ(LocalHourKey(Utc(2026, 12, 31, 23, 30, 0)), MakeHourKey(27, 1, 1, 0));
#ifndef _WIN32
  // The program's own snapshot makes the same keys in such a zone: hour keys are
  // local time, not UTC.
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  ::tzset();
  for (int64_t t : {kSummerStarts - 3601, kSummerStarts - 1, kSummerStarts, kSummerEnds - 3601,
                    kSummerEnds - 1, kSummerEnds, kSummerEnds + 3599, kSummerEnds + 3600})
    EXPECT_EQ(statistics::HourKeyOf(base::MakeTimeSnapshot(t)), LocalHourKey(t)) << t;
  if (old)
    ::setenv("TZ", saved.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
#endif
}

// ---- Runs of the program's tick ------------------------------------------------

constexpr uint64_t kUp = 100;    // bytes each second of steady traffic
constexpr uint64_t kDown = 300;  // likewise

// A stretch of ticks: the first comes after the calendar moved by calendar_step and
// the monotonic clock by real_ms, with pause_bytes counted meanwhile (a busy
// machine keeps capturing; a sleeping one does not); the others follow one second
// apart, with steady traffic before each.
struct Stretch {
  int64_t calendar_step;
  uint64_t real_ms;
  int ticks;
  uint64_t pause_bytes = 0;  // download; a third of it upload
};

constexpr Stretch Steady(int ticks) {
  return {1, 1000, ticks};
}

struct ClockRunCase {
  const char* what;
  int64_t start;  // calendar second of the start-up
  std::vector<Stretch> stretches;
  std::vector<HourKey> keys;  // the statistics file afterwards, in order
  uint64_t start_ms = 1'000'000;
};

HourKey Local(int year, int month, int day, int hour) {
  return statistics::MakeHourKey(year - 2000, month, day, hour);
}

// Local summer time of 15 June 2026 as UTC.
int64_t June15(int hour, int minute, int second) {
  return Utc(2026, 6, 15, hour - 2, minute, second);
}

const ClockRunCase kRuns[] = {
    {"clock set back an hour",
     June15(10, 0, 0),
     {Steady(3660), {-3599, 1000, 3840}},
     {Local(2026, 6, 15, 10), Local(2026, 6, 15, 11)}},
    {"clock set back an hour and forward again",
     June15(10, 0, 0),
     {Steady(3660), {-3599, 1000, 600}, {3601, 1000, 600}},
     {Local(2026, 6, 15, 10), Local(2026, 6, 15, 11)}},
    {"clock set forward a day, then back",
     June15(10, 59, 0),
     {Steady(120), {86401, 1000, 300}, {-86401, 1000, 300}},
     {Local(2026, 6, 15, 10), Local(2026, 6, 15, 11), Local(2026, 6, 16, 11)}},
    {"summer time starts",
     Utc(2026, 3, 29, 0, 58, 0),
     {Steady(3730)},
     {Local(2026, 3, 29, 1), Local(2026, 3, 29, 3), Local(2026, 3, 29, 4)}},
    {"summer time ends: two real hours in one local hour",
     Utc(2026, 10, 24, 23, 58, 0),
     {Steady(7500)},
     {Local(2026, 10, 25, 1), Local(2026, 10, 25, 2), Local(2026, 10, 25, 3)}},
    {"thirty minutes without ticks, capture going on",
     June15(10, 5, 0),
     {Steady(300), {1801, 1'801'000, 600, 1800 * kDown}},
     {Local(2026, 6, 15, 10)}},
    {"thirty minutes asleep",
     June15(10, 50, 0),
     {Steady(300), {1801, 1'801'000, 600}},
     {Local(2026, 6, 15, 10), Local(2026, 6, 15, 11)}},
    {"ninety minutes asleep: the hour without a tick has no record",
     June15(10, 40, 0),
     {Steady(600), {5401, 5'401'000, 300}},
     {Local(2026, 6, 15, 10), Local(2026, 6, 15, 12)}},
    {"the millisecond tick wraps",
     June15(10, 0, 0),
     {Steady(120)},
     {Local(2026, 6, 15, 10)},
     (uint64_t{1} << 32) - 60'500},
    {"an hour a second, off the minute",
     June15(10, 0, 30),
     {Steady(60), {3600, 1000, 1}, {3600, 1000, 1}, {3600, 1000, 1}, {1, 1000, 120}},
     {Local(2026, 6, 15, 10), Local(2026, 6, 15, 11), Local(2026, 6, 15, 12),
      Local(2026, 6, 15, 13)}},
};

using Records = std::vector<statistics::HourRecord>;

Records ReadRecords(const std::filesystem::path& path, size_t* bytes) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  *bytes = data.size();
  Records records;
  for (size_t at = 0; at + statistics::kHourRecordBytes <= data.size();
       at += statistics::kHourRecordBytes)
    records.push_back(statistics::DecodeHourRecord(data.data() + at));
  return records;
}

constexpr uint64_t kWindowSeconds = 60;

// One Filter counting steady traffic, two graphs on it (sampling every second and
// every minute), and alerts that the steady traffic alone never fires: more than
// half again the steady minute's volume in the last minute, less than half of it,
// and each time a fixed volume.
class ClockRun {
 public:
  explicit ClockRun(const ClockRunCase& run) : run_(run), calendar_(run.start), ms_(run.start_ms) {
    filters::ResetFilterEngine();
    statistics::ResetStatisticsKeys();
    filters::LiveFilters().Append(filters::NewFilterTemplate("LAN"));
    // Start-up: the hour resumes from the file, and is the last saved one.
    statistics::ResumeStatistics(filters::LiveFilters(), dir_.Path(), LocalHourKey(calendar_));
    last_hour_ = 0;
    snapshot_key_ = LocalHourKey(calendar_);
    model_[snapshot_key_];

    for (int interval : {1, 60}) {
      graphs::Graph graph;
      graph.config.name = "G" + std::to_string(interval);
      graph.config.update_interval = interval;
      graph.config.filter_count = 1;
      graph.config.filters[0].filter_name = "LAN";
      graphs_.Append(graph);
    }
    graphs::ResolveGraphFilters(graphs_, filters::LiveFilters());
    for (int g = 0; g < graphs_.Count(); ++g) since_sample_[g] = {{}, ms_};

    alerts::Alert rises;
    rises.config.condition_kind = alerts::kConditionVolume;
    rises.config.volume_relation = alerts::kRisesAbove;
    rises.config.window_length = 1;
    rises.config.window_unit = alerts::kWindowMinutes;
    rises.config.direction = alerts::kDirectionDownload;
    rises.config.threshold = kWindowSeconds * kDown * 3 / 2;
    rises.config.watched_count = 1;
    rises.config.watched[0] = {"LAN", 0};
    alerts::Alert falls = rises;
    falls.config.volume_relation = alerts::kFallsBelow;
    falls.config.threshold = kWindowSeconds * kDown / 2;
    alerts::Alert each = rises;
    each.config.condition_kind = alerts::kConditionEachTime;
    each.config.threshold = 1000 * kDown;
    for (alerts::Alert* a : {&rises, &falls, &each}) {
      alerts::ResetAlertState(*a, true);
      alerts_.Append(*a);
    }
  }
  ~ClockRun() {
    filters::ResetFilterEngine();
    statistics::ResetStatisticsKeys();
  }

  static filters::Filter& Lan() { return filters::LiveFilters()[0]; }

  // Traffic counted before the next tick.
  void Count(uint64_t download) {
    Lan().shared->hour_counter.AddUpload(download / 3);
    Lan().shared->hour_counter.AddDownload(download);
    const TrafficCounter counts{download / 3, download};
    Add(counted_, counts);
    // Bytes counted before a tick belong to the hour the previous tick saw.
    Add(model_[snapshot_key_], counts);
    for (auto& [g, since] : since_sample_) Add(since.first, counts);
  }

  // One tick of the main window, in its order: the minute work (with the hour
  // close), the graphs' samples, the alerts, the ten-minute save.
  void Tick(int64_t calendar_step, uint64_t real_ms) {
    calendar_ += calendar_step;
    const uint64_t previous_ms = ms_;
    ms_ += real_ms;
    const base::TickWork work = schedule_.Next(calendar_);
    if (work.minute) {
      snapshot_key_ = LocalHourKey(calendar_);
      model_[snapshot_key_];
      if (snapshot_key_ != last_hour_) {
        statistics::SaveStatistics(filters::LiveFilters(), dir_.Path(), snapshot_key_);
        last_hour_ = snapshot_key_;
      }
    }
    CheckGrowth();
    CheckPeriodVolume();
    for (int g = 0; g < graphs_.Count(); ++g) SampleAndCheck(g);
    alerts::EvaluateAlerts(alerts_, filters::LiveFilters(), {ms_, previous_ms},
                           [&](alerts::Alert& alert, uint64_t) {
                             fired_.push_back(static_cast<int>(&alert - &alerts_[0]));
                           });
    if (work.ten_minutes)
      statistics::SaveStatistics(filters::LiveFilters(), dir_.Path(), snapshot_key_);
  }

  void Play() {
    for (const Stretch& s : run_.stretches) {
      Count(s.pause_bytes);
      for (int i = 0; i < s.ticks; ++i) {
        Count(kDown);
        if (i == 0)
          Tick(s.calendar_step, s.real_ms);
        else
          Tick(1, 1000);
      }
    }
  }

  // The file holds each hour once, in order, in whole records, and nothing of
  // what was counted is lost or counted twice: the records and the running hour's
  // counter add up to it, and each hour holds what the model gives it.
  void CheckFile(bool after_final_save) {
    size_t bytes = 0;
    const Records records = ReadRecords(dir_.Native("LAN.sts"), &bytes);
    EXPECT_EQ(bytes % statistics::kHourRecordBytes, 0u);
    std::vector<HourKey> keys;
    TrafficCounter sum = after_final_save ? TrafficCounter{} : Lan().HourCounter();
    for (const statistics::HourRecord& r : records) {
      keys.push_back(r.key);
      if (!after_final_save && r.key == statistics::LastSavedKey()) continue;
      Add(sum, r.counts);
    }
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end()) << "a key twice";
    EXPECT_EQ(sum, counted_);
    if (!after_final_save) return;
    EXPECT_EQ(keys, run_.keys);
    Records expected;
    for (const auto& [key, counts] : model_) expected.push_back({key, counts});
    EXPECT_EQ(records, expected);
  }

  // After the run, real traffic still fires the alerts: a burst over the minute's
  // threshold, then a minute and more of silence.
  void CheckAlertsStillFire() {
    const size_t before = fired_.size();
    Count(kDown);
    Tick(1, 1000);
    Count(2 * alerts_[0].config.threshold);
    Tick(1, 1000);
    for (int i = 0; i < 2 * static_cast<int>(kWindowSeconds); ++i) Tick(1, 1000);
    std::vector<int> tail(fired_.begin() + static_cast<std::ptrdiff_t>(before), fired_.end());
    std::erase(tail, 2);
    EXPECT_EQ(tail, (std::vector<int>{0, 1})) << "the burst, then the silence";
  }

  void CheckNoFalseAlerts() const {
    EXPECT_EQ(std::count(fired_.begin(), fired_.end(), 0), 0) << "rises above";
    EXPECT_EQ(std::count(fired_.begin(), fired_.end(), 1), 0) << "falls below";
    const uint64_t each_time = static_cast<uint64_t>(std::count(fired_.begin(), fired_.end(), 2));
    EXPECT_LE(each_time, counted_.download / alerts_[2].config.threshold) << "each time";
  }

  void FinalSave() {
    statistics::SaveStatistics(filters::LiveFilters(), dir_.Path(), snapshot_key_);
  }

  uint64_t samples_taken() const { return samples_; }
  const graphs::Graph& graph(int g) { return graphs_[g]; }

 private:
  // The hour's growth, which rates and alerts measure, never rises by more than
  // was counted since the previous tick.
  void CheckGrowth() {
    const TrafficCounter growth = statistics::HourGrowth(Lan());
    for (auto half : {&TrafficCounter::upload, &TrafficCounter::download}) {
      const uint64_t added = counted_.*half - counted_at_last_check_.*half;
      if (growth.*half > last_growth_.*half) {
        EXPECT_LE(growth.*half - last_growth_.*half, added) << "at " << calendar_;
      }
    }
    last_growth_ = growth;
    counted_at_last_check_ = counted_;
  }

  // The all-time volume an alert reaches for is never more than was counted; it is
  // all of it unless the clock stands in an hour before the latest one.
  void CheckPeriodVolume() {
    alerts::Alert total;
    total.config.condition_kind = alerts::kConditionReaches;
    total.config.reach_scope = alerts::kScopeTotal;
    total.config.watched_count = 1;
    total.config.watched[0] = {"LAN", 0};
    const uint64_t volume = alerts::AlertVolume(total, filters::LiveFilters());
    if (snapshot_key_ == model_.rbegin()->first) {
      EXPECT_EQ(volume, counted_.download) << "at " << calendar_;
    } else {
      EXPECT_LE(volume, counted_.download) << "at " << calendar_;
    }
  }

  // No rate above the bytes really counted since the previous sample over the real
  // time since it.
  void SampleAndCheck(int g) {
    graphs::Graph& graph = graphs_[g];
    const uint32_t before = graph.runtime.history_index;
    graphs::SampleGraph(graph, filters::LiveFilters(), calendar_, static_cast<uint32_t>(ms_));
    if (graph.runtime.history_index == before) return;
    ++samples_;
    const graphs::RateSample& s = graph.runtime.history[graph.runtime.history_index];
    auto& [bytes, at_ms] = since_sample_[g];
    const uint64_t real_ms = ms_ - at_ms;
    EXPECT_LE(s.download * real_ms, bytes.download * 1000)
        << graph.config.name << " at " << calendar_;
    EXPECT_LE(s.upload * real_ms, bytes.upload * 1000) << graph.config.name << " at " << calendar_;
    since_sample_[g] = {{}, ms_};
  }

  const ClockRunCase& run_;
  testing_support::TempDirectory dir_;
  int64_t calendar_;
  uint64_t ms_;
  base::TickSchedule schedule_;
  HourKey last_hour_ = 0;
  HourKey snapshot_key_ = 0;
  std::map<HourKey, TrafficCounter> model_;
  TrafficCounter counted_;
  TrafficCounter counted_at_last_check_;
  TrafficCounter last_growth_;
  base::GrowableArray<graphs::Graph> graphs_;
  std::map<int, std::pair<TrafficCounter, uint64_t>> since_sample_;  // bytes, ms
  uint64_t samples_ = 0;
  base::GrowableArray<alerts::Alert> alerts_;
  std::vector<int> fired_;
};

TEST(ClockChanges, FilesRatesAndAlertsAcrossEveryJump) {
  for (const ClockRunCase& run : kRuns) {
    SCOPED_TRACE(run.what);
    ClockRun program(run);
    program.Play();
    // Steady traffic reads as steady again after every jump and pause.
    EXPECT_EQ(program.graph(0).runtime.history[program.graph(0).runtime.history_index],
              (graphs::RateSample{kUp, kDown}));
    program.CheckFile(false);
    program.CheckNoFalseAlerts();
    program.CheckAlertsStillFire();
    program.FinalSave();
    program.CheckFile(true);
    EXPECT_GT(program.samples_taken(), 0u);
  }
}

}  // namespace
