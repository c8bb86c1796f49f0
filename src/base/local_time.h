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

// What one tick of the main window does besides its every-second work, decided
// from the calendar second it read and the one the previous tick read: the minute
// work whenever the minute changed, the ten-minute save whenever the ten-minute
// slot changed. A tick that misses second 0 (a busy machine, a resume from sleep)
// and a clock set forward or back therefore still do the minute work, once.
struct TickWork {
  bool minute = false;
  bool ten_minutes = false;
};

class TickSchedule {
 public:
  // The first tick is measured against the second before it, so it does the
  // minute work only on second 0 of a minute.
  TickWork Next(int64_t calendar_seconds);

 private:
  bool started_ = false;
  int64_t previous_ = 0;
};

}  // namespace base
