// Calendar arithmetic on hour keys and the statistics periods built from it.
//
// Month steps keep the day as it is, so keys such as day 31 of April or day 30 of
// February occur. They are never normalised: they sort after the last real day of
// their month and before the 1st of the next, and every operation here accepts
// them. Years are either full years or, below 256, years after 2000 (the key's
// year field); negative values below 256 count back from 2000 as well.
#pragma once

#include <cstdint>

#include "statistics/hour_key.h"

namespace statistics {

enum PeriodKind : int {
  kHourly = 0,
  kDaily = 1,
  kWeekly = 2,
  kMonthly = 3,
  kYearly = 4,
};
inline constexpr int kPeriodKindCount = 5;

// Nominal length of each kind in hours (a month as 28 days, a year as 365); only
// for sizing period tables.
inline constexpr int kNominalPeriodHours[kPeriodKindCount] = {1, 24, 168, 672, 8760};

// Where a Filter's day, week, month and year begin.
struct PeriodSettings {
  uint8_t day_start_hour = 0;    // 0-23
  uint8_t month_start_day = 1;   // 1-31
  uint8_t year_start_month = 1;  // 1-12
  uint8_t week_start_day = 0;    // 0 = Monday ... 6 = Sunday
  bool operator==(const PeriodSettings&) const = default;
};

bool IsLeapYear(int year);
// 28 to 31; a month outside 1-12 counts as 31 days.
int DaysInMonth(int year, int month);
// 0 = Monday ... 6 = Sunday. A day beyond its month's end counts on into the next.
int Weekday(int year, int month, int day);

// One day (direction > 0) or one hour forwards, else backwards, with carries. A
// day beyond its month's end steps forwards to the 1st of the next month.
void StepDay(int& year, int& month, int& day, int direction);
void StepHour(int& year, int& month, int& day, int& hour, int direction);

// key moved by years, then by single month steps (the day unchanged), then by
// day steps, then by hour steps; each count may be negative. The year keeps its
// low 8 bits.
HourKey AddToKey(HourKey key, int years, int months, int days, int hours);

// The first hour of the period of kind that contains key. Kinds other than the
// five count as Daily.
HourKey PeriodStart(HourKey key, int kind, const PeriodSettings& settings);
// The last hour of the period whose first hour is start; the next period begins
// one hour later. Kinds other than the five give start.
HourKey PeriodEnd(HourKey start, int kind);

}  // namespace statistics
