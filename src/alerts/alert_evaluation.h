// Evaluating alerts: the volume of the watched Filters, and each condition kind's
// rule for when the alert fires. Runs on the user-interface thread once a second;
// time comes in as a parameter.
#pragma once

#include <cstdint>
#include <optional>

#include "alerts/alert_record.h"
#include "base/growable_array.h"
#include "filters/filter_record.h"

namespace alerts {

// When a round of evaluations happens, by the program's monotonic clock. The
// sliding windows move by this clock, not by the calendar: setting the clock
// forward or back moves no bucket, and a pause (no tick for a while, a resume from
// sleep) is seen for as long as it really lasted.
struct EvaluationClock {
  uint64_t now_ms = 0;
  uint64_t previous_ms = 0;  // the previous round's; now_ms at the first
};

// More than this between two rounds (the tick comes once a second) is a pause: a
// "falls below" window is then held as after a reset, since nothing it saw during
// the pause says the traffic fell.
inline constexpr uint64_t kEvaluationPauseMs = 5000;

// The sliding window of a volume alert: its buckets and the seconds each holds.
struct WindowGeometry {
  int64_t seconds_per_bucket = 1;
  int buckets = 1;  // 1 to 3540
};
WindowGeometry WindowGeometryOf(const AlertConfig& config);

// The bytes the alert watches now, in its direction: for "reaches" the watched
// Filters' running hours plus the period total its scope and period name; for
// the kinds that measure increases, the hours' growth (statistics::HourGrowth),
// in which an hour resumed from its record is a drop, not traffic.
uint64_t AlertVolume(const Alert& alert, const base::GrowableArray<filters::Filter>& filters);

// One evaluation of an enabled alert in the round at clock; the value to fire
// with when it fires.
std::optional<uint64_t> EvaluateAlert(Alert& alert,
                                      const base::GrowableArray<filters::Filter>& filters,
                                      const EvaluationClock& clock);

// Every enabled alert in list order; fire(alert, value) for each that fires.
template <typename Fire>
void EvaluateAlerts(base::GrowableArray<Alert>& alerts,
                    const base::GrowableArray<filters::Filter>& filters,
                    const EvaluationClock& clock, Fire fire) {
  for (Alert& alert : alerts) {
    if (!alert.config.enabled) continue;
    if (std::optional<uint64_t> value = EvaluateAlert(alert, filters, clock)) fire(alert, *value);
  }
}

}  // namespace alerts
