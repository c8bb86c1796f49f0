/*
 * Runs alert evaluation round by round on made-up counters and a made-up clock, checking when an
 * alert fires and which value it hands out. A test stores the running hour's counts, evaluates at
 * a given second and gets either nothing or the volume or window sum that fired. The alert's
 * run-time state carries over between rounds, so the calls within a test build on each other and
 * run in time order. "Reaches" alerts compare a standing volume with the threshold, while the
 * other two kinds work on the increase since the previous round.
 */
#include "alerts/alert_evaluation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using alerts::Alert;

constexpr uint64_t kKB = 1024;
constexpr uint64_t kMB = 1024 * kKB;
constexpr uint64_t kGB = 1024 * kMB;
// Rounded down to a multiple of 86400, hence also of 60 and 10, so the second s after kT0 falls
// into bucket s of a one-minute window, starting again at 60.
constexpr int64_t kT0 = 1'800'000'000 - 1'800'000'000 % 86400;

// Two Filters, "Internet" at index 0 and "LAN" at index 1, and one alert that watches the first.
// The number stored beside a watched name is the Filter's index in this list, or -1 for one that
// is not there.
struct Fixture {
  base::GrowableArray<filters::Filter> filters;
  Alert alert;

  explicit Fixture(int16_t kind) {
    filters.Append(filters::NewFilterTemplate("Internet"));
    filters.Append(filters::NewFilterTemplate("LAN"));
    alert.config.condition_kind = kind;
    alert.config.watched_count = 1;
    alert.config.watched[0] = {"Internet", 0};
  }
  // Replaces the running hour's counts instead of adding to them, so callers pass the hour's total
  // so far.
  void Hour(uint64_t up, uint64_t down, int filter = 0) {
    filters[filter].shared->hour_counter.Store({up, down});
  }
  // Sets the bytes directly, so the alert's amount and unit play no part in these tests.
  void Threshold(uint64_t bytes) { alert.config.threshold = bytes; }
  // A round at second now of the monotonic clock, the previous round being the
  // fixture's last.
  std::optional<uint64_t> Evaluate(int64_t now) {
    const uint64_t ms = static_cast<uint64_t>(now) * 1000;
    // In the first round both times are equal, so no time has passed. Later the second one is the
    // previous round's: Evaluate(kT0 + 5) after Evaluate(kT0 + 1) spans 4000 ms.
    const alerts::EvaluationClock clock{ms, previous_ms.value_or(ms)};
    previous_ms = ms;
    return alerts::EvaluateAlert(alert, filters, clock);
  }
  std::optional<uint64_t> previous_ms;
};

TEST(AlertVolume, SumsWatchedFiltersByScopeAndDirection) {
  Fixture f(alerts::kConditionReaches);
  f.alert.config.watched_count = 3;
  f.alert.config.watched[1] = {"LAN", 1};
  f.alert.config.watched[2] = {"Gone", -1};
  f.Hour(1, 10);
  f.Hour(2, 20, 1);
  // The expected sums show the order: index 0 serves the total scope, 1 the day, 2 the week and 3
  // the month, with the year kept apart. Different digits per slot make a mix-up visible.
  for (auto& filter : f.filters)
    filter.period_totals = {{{100, 1000}, {200, 2000}, {300, 3000}, {400, 4000}}};
  f.filters[0].year_total = {500, 5000};
  f.filters[1].year_total = {500, 5000};
  struct Case {
    int16_t kind, scope, period, direction;
    uint64_t expected;
  } cases[] = {
      {alerts::kConditionReaches, alerts::kScopeTotal, alerts::kPeriodMonth, 0, 30 + 2000},
      {alerts::kConditionReaches, alerts::kScopeCurrentPeriod, alerts::kPeriodHour, 0, 30},
      {alerts::kConditionReaches, alerts::kScopeCurrentPeriod, alerts::kPeriodDay, 0, 30 + 4000},
      {alerts::kConditionReaches, alerts::kScopeCurrentPeriod, alerts::kPeriodWeek, 1, 3 + 600},
      {alerts::kConditionReaches, alerts::kScopeCurrentPeriod, alerts::kPeriodMonth, 2, 33 + 8800},
      {alerts::kConditionReaches, alerts::kScopeCurrentPeriod, alerts::kPeriodYear, 0, 30 + 10000},
      {alerts::kConditionVolume, alerts::kScopeTotal, alerts::kPeriodMonth, 0, 30},
      {alerts::kConditionEachTime, alerts::kScopeTotal, alerts::kPeriodMonth, 2, 33},
      {alerts::kConditionReaches, alerts::kScopeTotal, alerts::kPeriodMonth, 3, 0},
  };
  // Direction 0 takes downloads, 1 uploads, 2 both, and 3 yields 0. The week row adds uploads 1 +
  // 2 and 300 + 300, giving 603; the month row adds 33 and twice 4400, giving 8833. The volume and
  // each-time kinds ignore saved totals and see the running hour alone. "Gone" adds nothing to any
  // row.
  for (const Case& c : cases) {
    f.alert.config.condition_kind = c.kind;
    f.alert.config.reach_scope = c.scope;
    f.alert.config.reach_period = c.period;
    f.alert.config.direction = c.direction;
    EXPECT_EQ(alerts::AlertVolume(f.alert, f.filters), c.expected)
        << "kind " << c.kind << " scope " << c.scope << " period " << c.period << " direction "
        << c.direction;
  }
  f.alert.config.watched_count = 0;
  EXPECT_EQ(alerts::AlertVolume(f.alert, f.filters), 0u) << "no watched Filters";
}

TEST(AlertEvaluation, ReachesFiresOnceAndRearmsWhenTheVolumeDrops) {
  Fixture f(alerts::kConditionReaches);
  f.alert.config.reach_scope = alerts::kScopeTotal;
  f.Threshold(kGB);
  // With 99 bytes in the hour the sum is one short of the threshold; with 100 it is exactly equal,
  // which already counts as reached.
  f.filters[0].period_totals[0] = {0, kGB - 100};
  f.Hour(0, 99);
  EXPECT_EQ(f.Evaluate(kT0), std::nullopt);
  f.Hour(0, 100);
  EXPECT_EQ(f.Evaluate(kT0 + 1), kGB) << "reached, with the volume as data";
  f.Hour(0, 5000);
  EXPECT_EQ(f.Evaluate(kT0 + 2), std::nullopt) << "not again while it stays";
  // A new period (or cleared statistics): the volume drops, the alert re-arms.
  f.filters[0].period_totals[0] = {};
  f.Hour(0, 0);
  // This round at volume 0 is what re-arms the alert; going straight to the next one would look
  // like the volume had stayed up.
  EXPECT_EQ(f.Evaluate(kT0 + 3), std::nullopt);
  f.filters[0].period_totals[0] = {0, kGB};
  EXPECT_EQ(f.Evaluate(kT0 + 4), kGB);
}

TEST(AlertEvaluation, ReachesDuringTheCurrentDayRearmsForTheNewDay) {
  Fixture f(alerts::kConditionReaches);
  f.alert.config.reach_period = alerts::kPeriodDay;
  f.Threshold(kMB);
  f.filters[0].period_totals[1] = {0, kMB - 10};  // the day through the previous hour
  f.Hour(0, 10);
  EXPECT_EQ(f.Evaluate(kT0), kMB);
  // The first save of the new day: the day total recomputed to 0, the hour zeroed.
  f.filters[0].period_totals[1] = {};
  // Both parts drop together. The new day then has to reach 1 MB from its running hour alone.
  f.Hour(0, 0);
  EXPECT_EQ(f.Evaluate(kT0 + 3600), std::nullopt);
  f.Hour(0, kMB);
  EXPECT_EQ(f.Evaluate(kT0 + 3601), kMB) << "the new day reaches it again";
}

TEST(AlertEvaluation, ReachesDuringTheCurrentHourRearmsWhenTheHourCloses) {
  Fixture f(alerts::kConditionReaches);
  f.alert.config.reach_period = alerts::kPeriodHour;
  f.Threshold(10 * kKB);
  // Were these counted, the volume would stay above 10 KB after the hour closes and the alert
  // would not re-arm.
  f.filters[0].period_totals = {{{0, kGB}, {0, kGB}, {0, kGB}, {0, kGB}}};  // ignored
  f.Hour(0, 10 * kKB);
  EXPECT_EQ(f.Evaluate(kT0), 10 * kKB);
  f.Hour(0, 0);  // the hour closed
  EXPECT_EQ(f.Evaluate(kT0 + 1), std::nullopt);
  f.Hour(0, 11 * kKB);
  EXPECT_EQ(f.Evaluate(kT0 + 2), 11 * kKB);
}

TEST(AlertEvaluation, RisesAboveDuringTheLastMinute) {
  Fixture f(alerts::kConditionVolume);
  f.alert.config.volume_relation = alerts::kRisesAbove;
  f.alert.config.window_length = 1;
  f.alert.config.window_unit = alerts::kWindowMinutes;
  f.Threshold(kMB);
  // Starts at 1 because a previous volume of 0 gives no point to measure from, as the end of the
  // each-time test shows.
  uint64_t volume = 1;
  f.Hour(0, volume);
  EXPECT_EQ(f.Evaluate(kT0), std::nullopt) << "the first evaluation only records";
  std::vector<int64_t> fired;
  // 100 KB a second: more than 1 MB in the window after 11 seconds.
  for (int64_t s = 1; s <= 80; ++s) {
    // Ten seconds make 1000 KB, still under 1024 KB; the eleventh makes 1100 KB.
    volume += 100 * kKB;
    f.Hour(0, volume);
    if (f.Evaluate(kT0 + s)) fired.push_back(s);
  }
  EXPECT_EQ(fired, std::vector<int64_t>{11}) << "once, not again while it lasts";
  // Quiet: the sum drops to at most 1 MB as the seconds leave the window, then
  // traffic brings it above again.
  for (int64_t s = 81; s <= 140; ++s) EXPECT_EQ(f.Evaluate(kT0 + s), std::nullopt) << s;
  // By second 140 the window covers seconds 81 to 140 and is empty, so it again takes eleven
  // seconds of traffic, which gives 151. The alert had re-armed at second 130, when ten buckets
  // with 1000 KB were left.
  for (int64_t s = 141; s <= 160; ++s) {
    volume += 100 * kKB;
    f.Hour(0, volume);
    if (f.Evaluate(kT0 + s)) fired.push_back(s);
  }
  EXPECT_EQ(fired, (std::vector<int64_t>{11, 151}));
}

TEST(AlertEvaluation, FallsBelowNeedsTheWindowToHaveReachedTheThresholdFirst) {
  Fixture f(alerts::kConditionVolume);
  f.alert.config.volume_relation = alerts::kFallsBelow;
  f.alert.config.window_length = 10;
  f.alert.config.window_unit = alerts::kWindowSeconds;
  f.Threshold(kKB);
  // Without this the empty window, whose sum of 0 is below 1 KB, would fire at once.
  alerts::ResetAlertState(f.alert, true);
  EXPECT_EQ(f.alert.runtime.fire_state, 1u) << "armed against the empty window";
  uint64_t volume = 1;
  f.Hour(0, volume);
  for (int64_t s = 0; s < 20; ++s) EXPECT_EQ(f.Evaluate(kT0 + s), std::nullopt) << "empty " << s;
  volume += 2 * kKB;
  f.Hour(0, volume);
  EXPECT_EQ(f.Evaluate(kT0 + 20), std::nullopt) << "2 KB in the window";
  std::optional<uint64_t> first;
  int64_t at = 0;
  // The 2 KB sit in the bucket of second 20. At second 29 the window still covers 20 to 29; at
  // second 30 it covers 21 to 30 and its sum is 0.
  for (int64_t s = 21; s < 40 && !first; ++s)
    if ((first = f.Evaluate(kT0 + s))) at = s;
  EXPECT_EQ(at, 30) << "once the 2 KB left the ten-second window";
  EXPECT_EQ(first, 0u) << "with the window's sum";
  EXPECT_EQ(f.Evaluate(kT0 + 31), std::nullopt) << "no repeat while it lasts";
}

TEST(AlertEvaluation, AOneSecondWindowIsTheIncreaseSinceThePreviousEvaluation) {
  Fixture f(alerts::kConditionVolume);
  f.alert.config.volume_relation = alerts::kRisesAbove;
  f.alert.config.window_length = 1;
  f.alert.config.window_unit = alerts::kWindowSeconds;
  f.Threshold(500);
  f.Hour(0, 1000);
  f.Evaluate(kT0);
  f.Hour(0, 1600);
  EXPECT_EQ(f.Evaluate(kT0 + 1), 600u);
  f.Hour(0, 1700);
  EXPECT_EQ(f.Evaluate(kT0 + 1), std::nullopt) << "the same second's bucket is cleared too";
  // The bucket tells more than the missing alarm, since an alert that has just fired stays quiet
  // anyway: 1700 - 1600 is 100, where a kept bucket would hold 700.
  EXPECT_EQ(f.alert.runtime.window_buckets[0], 100u);
}

// Every bucket begun since the previous round is emptied (what it held is a lap
// old), and what was counted over several buckets is spread over them; over a
// pause longer than the window only the window's share is kept.
TEST(AlertEvaluation, BucketsBegunSinceThePreviousRoundAreEmptiedAndShareItsTraffic) {
  Fixture f(alerts::kConditionVolume);
  f.alert.config.volume_relation = alerts::kRisesAbove;
  f.alert.config.window_length = 1;
  f.alert.config.window_unit = alerts::kWindowMinutes;
  // Far above the byte counts used here, so no round fires and only the buckets matter.
  f.Threshold(kGB);
  // A reference, so the checks see what each later round leaves.
  const auto& buckets = f.alert.runtime.window_buckets;
  f.Hour(0, 10);
  f.Evaluate(kT0);
  f.Hour(0, 110);
  f.Evaluate(kT0 + 1);  // 100 into bucket 1
  f.Hour(0, 130);
  f.Evaluate(kT0 + 5);  // seconds 2 to 4 missed: 20 over buckets 2 to 5
  EXPECT_EQ(buckets[1], 100u);
  for (int b = 2; b <= 5; ++b) EXPECT_EQ(buckets[b], 5u) << b;
  f.alert.runtime.window_buckets[40] = 7;  // left from a lap before
  // Buckets 6 to 45 have begun since second 5 and are emptied, including the 7 planted in bucket
  // 40. Bucket 1 is not among them.
  f.Evaluate(kT0 + 45);
  EXPECT_EQ(buckets[40], 0u);
  EXPECT_EQ(buckets[1], 100u) << "still in the window";
  // 200 seconds without a round, 600 bytes counted meanwhile: the last 60 of
  // them hold 180, 3 in each bucket.
  f.Hour(0, 730);
  // 730 - 130 is 600 bytes over 200 seconds, or 3 a second. The pause outlasts the window, so the
  // 100 in bucket 1 goes too, and the other 420 bytes are dropped.
  f.Evaluate(kT0 + 245);
  uint64_t sum = 0;
  for (int b = 0; b < 60; ++b) {
    EXPECT_EQ(buckets[b], 3u) << b;
    sum += buckets[b];
  }
  EXPECT_EQ(sum, 180u);
}

TEST(AlertEvaluation, WindowGeometryPerUnit) {
  struct Case {
    int16_t unit, length;
    int64_t seconds;
    int buckets;
  } cases[] = {{alerts::kWindowSeconds, 59, 1, 59},
               {alerts::kWindowMinutes, 59, 1, 3540},
               {alerts::kWindowHours, 2, 60, 120},
               {alerts::kWindowDays, 59, 3600, 1416},
               {alerts::kWindowMinutes, 500, 1, 3540}};  // a damaged length
  // Seconds and minutes use one-second buckets, hours one-minute and days one-hour ones: 59
  // minutes need 59 * 60 = 3540, 59 days need 59 * 24 = 1416. A length of 500 is treated as 59.
  for (const Case& c : cases) {
    alerts::AlertConfig config;
    config.window_unit = c.unit;
    config.window_length = c.length;
    alerts::WindowGeometry g = alerts::WindowGeometryOf(config);
    EXPECT_EQ(g.seconds_per_bucket, c.seconds) << c.unit << " " << c.length;
    EXPECT_EQ(g.buckets, c.buckets) << c.unit << " " << c.length;
  }
}

TEST(AlertEvaluation, EachTimeFiresPerThresholdAndDropsTheExcess) {
  Fixture f(alerts::kConditionEachTime);
  f.Threshold(10 * kMB);
  f.Hour(0, 5 * kMB);  // traffic before the first evaluation does not count
  EXPECT_EQ(f.Evaluate(kT0), std::nullopt);
  f.Hour(0, 20 * kMB);  // 15 MB in one second
  // The value handed out is the hour's whole volume, 20 MB, not the 15 MB that set it off.
  EXPECT_EQ(f.Evaluate(kT0 + 1), 20 * kMB);
  f.Hour(0, 29 * kMB);
  // Only 9 MB count here; with 5 MB carried over it would be 14 MB and fire. One more megabyte
  // then makes exactly 10.
  EXPECT_EQ(f.Evaluate(kT0 + 2), std::nullopt) << "the 5 MB over were not carried";
  f.Hour(0, 30 * kMB);
  EXPECT_EQ(f.Evaluate(kT0 + 3), 30 * kMB);
  // The hour closes: the drop is not traffic, and counting starts again.
  f.Hour(0, 0);
  EXPECT_EQ(f.Evaluate(kT0 + 4), std::nullopt);
  f.Hour(0, 3 * kMB);
  EXPECT_EQ(f.Evaluate(kT0 + 5), std::nullopt);
  EXPECT_EQ(f.alert.runtime.fire_state, 0u) << "recorded from 3 MB, after a volume of 0";
}

TEST(AlertEvaluation, OnlyEnabledAlertsAreEvaluatedInListOrder) {
  Fixture f(alerts::kConditionReaches);
  f.Threshold(1);
  f.Hour(0, 5);
  base::GrowableArray<Alert> list;
  for (const char* name : {"a", "b", "c"}) {
    Alert alert = f.alert;
    alert.config.name = name;
    list.Append(alert);
  }
  // The middle one is disabled, which shows that the round goes on past it. Its volume of 5 would
  // otherwise reach the threshold of 1.
  list[1].config.enabled = false;
  std::vector<std::string> fired;
  const uint64_t ms = kT0 * 1000;
  alerts::EvaluateAlerts(list, f.filters, {ms, ms}, [&](Alert& alert, uint64_t value) {
    fired.push_back(alert.config.name + "=" + std::to_string(value));
  });
  EXPECT_EQ(fired, (std::vector<std::string>{"a=5", "c=5"}));
  EXPECT_EQ(list[1].runtime.fire_state, 0u) << "a disabled alert is not touched";
}

}  // namespace
