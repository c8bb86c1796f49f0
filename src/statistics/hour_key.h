// An hour of local time as one unsigned 32-bit stamp: year - 2000, month, day and
// hour from the high byte down, so stamps compare as plain numbers.
#pragma once

#include <cstdint>

#include "base/local_time.h"

namespace statistics {

using HourKey = uint32_t;

constexpr HourKey MakeHourKey(int year_since_2000, int month, int day, int hour) {
  return (static_cast<uint32_t>(year_since_2000 & 0xFF) << 24) |
         (static_cast<uint32_t>(month & 0xFF) << 16) | (static_cast<uint32_t>(day & 0xFF) << 8) |
         static_cast<uint32_t>(hour & 0xFF);
}

constexpr int KeyYear(HourKey key) {
  return static_cast<int>(key >> 24);
}
constexpr int KeyMonth(HourKey key) {
  return static_cast<int>((key >> 16) & 0xFF);
}
constexpr int KeyDay(HourKey key) {
  return static_cast<int>((key >> 8) & 0xFF);
}
constexpr int KeyHour(HourKey key) {
  return static_cast<int>(key & 0xFF);
}

// Whether key could name an hour of the calendar (a damaged file may hold any).
constexpr bool IsCalendarKey(HourKey key) {
  return KeyMonth(key) >= 1 && KeyMonth(key) <= 12 && KeyDay(key) >= 1 && KeyDay(key) <= 31 &&
         KeyHour(key) <= 23;
}

// The key of the snapshot's hour.
inline HourKey HourKeyOf(const base::LocalTimeSnapshot& snapshot) {
  return MakeHourKey(snapshot.year, snapshot.month, snapshot.day, snapshot.hour);
}

// The key of the program's current snapshot.
inline HourKey CurrentHourKey() {
  return HourKeyOf(base::TimeSnapshot());
}

}  // namespace statistics
