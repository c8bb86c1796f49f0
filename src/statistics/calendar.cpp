#include "statistics/calendar.h"

#include <cstdint>

namespace statistics {
namespace {

constexpr int kKeyYearBase = 2000;

int FullYear(int year) {
  return year < 256 ? year + kKeyYearBase : year;
}

// Days from 1970-01-01 to the 1st of month (1-12) of a full year, proleptic
// Gregorian calendar.
int64_t DaysToMonthStart(int64_t year, int month) {
  year -= month <= 2 ? 1 : 0;
  int64_t era = (year >= 0 ? year : year - 399) / 400;
  int64_t year_of_era = year - era * 400;
  int64_t shifted_month = month > 2 ? month - 3 : month + 9;  // March first
  int64_t day_of_year = (153 * shifted_month + 2) / 5;
  int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

int64_t Magnitude(int count) {
  return count < 0 ? -static_cast<int64_t>(count) : count;
}

void StepMonth(int& year, int& month, int direction) {
  if (direction > 0) {
    if (++month > 12) {
      month = 1;
      ++year;
    }
  } else if (--month < 1) {
    month = 12;
    --year;
  }
}

}  // namespace

bool IsLeapYear(int year) {
  year = FullYear(year);
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 31;
  if (month == 2 && IsLeapYear(year)) return 29;
  return kDays[month - 1];
}

int Weekday(int year, int month, int day) {
  int64_t full_year = FullYear(year);
  // A month outside 1-12 (only a damaged key has one) carries into the year.
  int64_t months = static_cast<int64_t>(month) - 1;
  int64_t carry = months >= 0 ? months / 12 : (months - 11) / 12;
  full_year += carry;
  int normal_month = static_cast<int>(months - carry * 12) + 1;
  int64_t days = DaysToMonthStart(full_year, normal_month) + day - 1;
  // 1 January 1970 was a Thursday (3 counting from Monday).
  int64_t weekday = (days + 3) % 7;
  return static_cast<int>(weekday < 0 ? weekday + 7 : weekday);
}

void StepDay(int& year, int& month, int& day, int direction) {
  if (direction > 0) {
    if (++day > DaysInMonth(year, month)) {
      day = 1;
      StepMonth(year, month, 1);
    }
  } else if (--day < 1) {
    StepMonth(year, month, -1);
    day = DaysInMonth(year, month);
  }
}

void StepHour(int& year, int& month, int& day, int& hour, int direction) {
  if (direction > 0) {
    if (++hour > 23) {
      hour = 0;
      StepDay(year, month, day, 1);
    }
  } else if (--hour < 0) {
    hour = 23;
    StepDay(year, month, day, -1);
  }
}

HourKey AddToKey(HourKey key, int years, int months, int days, int hours) {
  // Hours within the same day, the step between two rows of an hourly table.
  if ((years | months | days) == 0 && KeyHour(key) <= 23 && hours >= -KeyHour(key) &&
      hours <= 23 - KeyHour(key))
    return (key & 0xFFFFFF00u) | static_cast<uint32_t>(KeyHour(key) + hours);
  // Full years inside, so that a step across 2000 or 2255 still sees the right
  // leap years; packing keeps the low 8 bits of year - 2000.
  int year = KeyYear(key) + kKeyYearBase + years;
  int month = KeyMonth(key);
  int day = KeyDay(key);
  int hour = KeyHour(key);
  for (int64_t i = Magnitude(months); i > 0; --i) StepMonth(year, month, months);
  for (int64_t i = Magnitude(days); i > 0; --i) StepDay(year, month, day, days);
  for (int64_t i = Magnitude(hours); i > 0; --i) StepHour(year, month, day, hour, hours);
  return MakeHourKey(year - kKeyYearBase, month, day, hour);
}

HourKey PeriodStart(HourKey key, int kind, const PeriodSettings& settings) {
  if (kind == kHourly) return key;
  int year = KeyYear(key) + kKeyYearBase;
  int month = KeyMonth(key);
  int day = KeyDay(key);
  int hour = KeyHour(key);
  if (hour < settings.day_start_hour) StepDay(year, month, day, -1);
  hour = settings.day_start_hour;

  if (kind == kWeekly) {
    int weekday = Weekday(year, month, day);
    int start = settings.week_start_day;
    int back = weekday >= start ? weekday - start : weekday - start + 7;
    for (int i = 0; i < back; ++i) StepDay(year, month, day, -1);
  } else if (kind == kMonthly || kind == kYearly) {
    if (day < settings.month_start_day) StepMonth(year, month, -1);
    // May name a day beyond the month's end (31 April): kept as it is.
    day = settings.month_start_day;
    if (kind == kYearly) {
      if (month < settings.year_start_month) --year;
      month = settings.year_start_month;
    }
  }
  return MakeHourKey(year - kKeyYearBase, month, day, hour);
}

HourKey PeriodEnd(HourKey start, int kind) {
  switch (kind) {
    case kDaily:
      return AddToKey(start, 0, 0, 1, -1);
    case kWeekly:
      return AddToKey(start, 0, 0, 7, -1);
    case kMonthly:
      return AddToKey(start, 0, 1, 0, -1);
    case kYearly:
      return AddToKey(start, 1, 0, 0, -1);
    default:
      return start;
  }
}

}  // namespace statistics
