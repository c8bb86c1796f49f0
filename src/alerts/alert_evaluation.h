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

// The sliding window of a volume alert: its buckets and the seconds each holds.
struct WindowGeometry {
  int64_t seconds_per_bucket = 1;
  int buckets = 1;  // 1 to 3540
};
WindowGeometry WindowGeometryOf(const AlertConfig& config);

// The bytes the alert watches now: the watched Filters' running hours, plus for
// "reaches" the period total its scope and period name, in its direction.
uint64_t AlertVolume(const Alert& alert, const base::GrowableArray<filters::Filter>& filters);

// One evaluation of an enabled alert at calendar second now; the value to fire
// with when it fires.
std::optional<uint64_t> EvaluateAlert(Alert& alert,
                                      const base::GrowableArray<filters::Filter>& filters,
                                      int64_t now);

// Every enabled alert in list order; fire(alert, value) for each that fires.
template <typename Fire>
void EvaluateAlerts(base::GrowableArray<Alert>& alerts,
                    const base::GrowableArray<filters::Filter>& filters, int64_t now, Fire fire) {
  for (Alert& alert : alerts) {
    if (!alert.config.enabled) continue;
    if (std::optional<uint64_t> value = EvaluateAlert(alert, filters, now)) fire(alert, *value);
  }
}

}  // namespace alerts
