#include "alerts/alert_evaluation.h"

#include <algorithm>

#include "statistics/statistics_file.h"

namespace alerts {
namespace {

// The period-total slot a "reaches" alert adds to the running hour; -1 for none.
int PeriodSlot(const AlertConfig& config) {
  if (config.reach_scope == kScopeTotal) return 0;
  switch (config.reach_period) {
    case kPeriodDay:
      return 1;
    case kPeriodWeek:
      return 2;
    case kPeriodMonth:
      return 3;
    default:
      return -1;  // the hour is the running hour alone; the year is kept apart
  }
}

// Buckets k back from bucket, wrapping below 0.
int BucketBefore(int bucket, uint64_t k, int count) {
  return static_cast<int>((static_cast<uint64_t>(bucket) + count - k % count) % count);
}

std::optional<uint64_t> EvaluateVolume(Alert& alert, uint64_t volume,
                                       const EvaluationClock& clock) {
  AlertRuntime& r = alert.runtime;
  const WindowGeometry window = WindowGeometryOf(alert.config);
  const uint64_t bucket_ms = static_cast<uint64_t>(window.seconds_per_bucket) * 1000;
  const uint64_t n = static_cast<uint64_t>(window.buckets);
  const uint64_t previous_ms = std::min(clock.previous_ms, clock.now_ms);
  const uint64_t position = clock.now_ms / bucket_ms;
  // Buckets begun since the previous round: 1 normally, more after a pause.
  const uint64_t entered = position - previous_ms / bucket_ms;
  const int bucket = static_cast<int>(position % n);

  // Every bucket begun since the previous round is emptied, not only the one
  // entered: what a skipped bucket holds is a whole window old.
  if (n == 1 || entered > 0) {
    const uint64_t cleared = std::clamp<uint64_t>(entered, 1, n);
    for (uint64_t k = 0; k < cleared; ++k) r.window_buckets[BucketBefore(bucket, k, n)] = 0;
    r.current_bucket = static_cast<uint16_t>(bucket);
  }
  if (volume > r.previous_volume && r.previous_volume != 0) {
    const uint64_t increase = volume - r.previous_volume;
    if (entered <= 1) {
      r.window_buckets[bucket] += increase;
    } else {
      // Traffic counted over a pause came at some time within it: it is spread
      // evenly over the pause, and only the part in the window is kept, so a
      // pause is never one burst.
      const uint64_t covered = std::min(entered, n);
      const uint64_t kept = covered == entered ? increase
                                               : increase / entered * covered +
                                                     increase % entered * covered / entered;
      for (uint64_t k = 0; k < covered; ++k)
        r.window_buckets[BucketBefore(bucket, k, n)] += kept / covered;
      r.window_buckets[bucket] += kept % covered;
    }
  }
  r.previous_volume = volume;

  const bool falls_below = alert.config.volume_relation != kRisesAbove;
  if (falls_below && clock.now_ms - previous_ms > kEvaluationPauseMs) r.fire_state = 1;
  uint64_t sum = 0;
  for (int i = 0; i < window.buckets; ++i) sum += r.window_buckets[i];
  const uint64_t threshold = alert.config.threshold;
  const bool holds = falls_below ? sum < threshold : sum > threshold;
  if (!holds) {
    r.fire_state = 0;
    return std::nullopt;
  }
  if (r.fire_state != 0) return std::nullopt;  // no repeat while it lasts
  r.fire_state = 1;
  return sum;
}

}  // namespace

WindowGeometry WindowGeometryOf(const AlertConfig& config) {
  // The page keeps the length in 1 to 59; a damaged file must not leave the ring.
  const int length = std::clamp<int>(config.window_length, 1, 59);
  switch (config.window_unit) {
    case kWindowMinutes:
      return {1, length * 60};
    case kWindowHours:
      return {60, length * 60};
    case kWindowDays:
      return {3600, length * 24};
    default:
      return {1, length};
  }
}

uint64_t AlertVolume(const Alert& alert, const base::GrowableArray<filters::Filter>& filters) {
  const AlertConfig& c = alert.config;
  const bool reaches = c.condition_kind == kConditionReaches;
  const int slot = reaches ? PeriodSlot(c) : -1;
  const bool year =
      reaches && c.reach_scope == kScopeCurrentPeriod && c.reach_period == kPeriodYear;
  uint64_t download = 0;
  uint64_t upload = 0;
  const int used = std::clamp(c.watched_count, 0, kMaxWatchedFilters);
  for (int i = 0; i < used; ++i) {
    const int32_t index = c.watched[i].filter_index;
    if (index < 0 || index >= filters.Count()) continue;
    const filters::Filter& filter = filters[index];
    base::TrafficCounter sum = reaches ? filter.HourCounter() : statistics::HourGrowth(filter);
    if (slot >= 0) {
      sum.upload += filter.period_totals[slot].upload;
      sum.download += filter.period_totals[slot].download;
    } else if (year) {
      sum.upload += filter.year_total.upload;
      sum.download += filter.year_total.download;
    }
    upload += sum.upload;
    download += sum.download;
  }
  switch (c.direction) {
    case kDirectionDownload:
      return download;
    case kDirectionUpload:
      return upload;
    case kDirectionBoth:
      return download + upload;
    default:
      return 0;
  }
}

std::optional<uint64_t> EvaluateAlert(Alert& alert,
                                      const base::GrowableArray<filters::Filter>& filters,
                                      const EvaluationClock& clock) {
  const uint64_t volume = AlertVolume(alert, filters);
  const uint64_t threshold = alert.config.threshold;
  AlertRuntime& r = alert.runtime;
  switch (alert.config.condition_kind) {
    case kConditionReaches:
      // A volume below the one fired at re-arms: a new period began, or the
      // statistics were cleared.
      if (volume < r.fire_state) r.fire_state = 0;
      if (r.fire_state == 0 && volume >= threshold) {
        r.fire_state = volume;
        return volume;
      }
      return std::nullopt;
    case kConditionVolume:
      return EvaluateVolume(alert, volume, clock);
    case kConditionEachTime:
      // The first evaluation, and one after the volume was 0 (an hour closed),
      // only records where counting starts.
      if (r.previous_volume == 0) {
        r.previous_volume = volume;
        r.fire_state = 0;
      }
      if (volume > r.previous_volume) r.fire_state += volume - r.previous_volume;
      r.previous_volume = volume;
      if (r.fire_state >= threshold) {
        r.fire_state = 0;  // the excess is not carried over
        return volume;
      }
      return std::nullopt;
    default:
      return volume;
  }
}

}  // namespace alerts
