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

}  // namespace base
