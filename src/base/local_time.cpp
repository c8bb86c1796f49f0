#include "base/local_time.h"

#include "platform/platform.h"

namespace base {

LocalTimeSnapshot MakeTimeSnapshot(int64_t calendar_seconds) {
  platform::LocalTime t = platform::ToLocalTime(calendar_seconds);
  LocalTimeSnapshot snapshot;
  snapshot.year = t.year - 2000;
  snapshot.month = static_cast<uint16_t>(t.month);
  snapshot.day = static_cast<uint16_t>(t.day);
  snapshot.weekday = static_cast<uint16_t>(t.weekday);
  snapshot.hour = static_cast<uint16_t>(t.hour);
  snapshot.minute = static_cast<uint16_t>(t.minute);
  return snapshot;
}

LocalTimeSnapshot& TimeSnapshot() {
  static LocalTimeSnapshot snapshot;
  return snapshot;
}

void RefreshTimeSnapshot() {
  TimeSnapshot() = MakeTimeSnapshot(platform::CalendarSeconds());
}

namespace {

// Floor division: whole periods since 1970, also for seconds before it.
int64_t PeriodOf(int64_t seconds, int64_t period) {
  int64_t q = seconds / period;
  return (seconds % period != 0 && seconds < 0) ? q - 1 : q;
}

}  // namespace

TickWork TickSchedule::Next(int64_t calendar_seconds) {
  const int64_t previous = started_ ? previous_ : calendar_seconds - 1;
  started_ = true;
  previous_ = calendar_seconds;
  TickWork work;
  work.minute = PeriodOf(calendar_seconds, 60) != PeriodOf(previous, 60);
  work.ten_minutes = PeriodOf(calendar_seconds, 600) != PeriodOf(previous, 600);
  return work;
}

}  // namespace base
