// The local time as the program sees it: refreshed at start-up and at each minute
// tick, never in between. Schedules and the statistics hour read only this.
#pragma once

#include <cstdint>

namespace base {

struct LocalTimeSnapshot {
  int32_t year = 0;      // year - 2000
  uint16_t month = 1;    // 1-12
  uint16_t day = 1;      // 1-31
  uint16_t weekday = 0;  // 0 = Sunday
  uint16_t hour = 0;     // 0-23
  uint16_t minute = 0;   // 0-59
};

// The snapshot of calendar_seconds (seconds since 1970) in local time.
LocalTimeSnapshot MakeTimeSnapshot(int64_t calendar_seconds);

// The program's snapshot; written only by the user-interface thread.
LocalTimeSnapshot& TimeSnapshot();
// Rebuilds the program's snapshot from the clock.
void RefreshTimeSnapshot();

}  // namespace base
