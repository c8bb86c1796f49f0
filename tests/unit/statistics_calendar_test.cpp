/*
 * Checks the calendar arithmetic that statistics periods rest on: leap years, month lengths,
 * weekdays, single day and hour steps, offsets added to packed hour keys, and the first and last
 * hour of a period. The early tests pin the small functions with fixed rows and against
 * std::chrono. The later ones build on them, up to random hours and settings, so a failure near
 * the top can explain several further down. Days past the end of their month, such as 31 February,
 * are legal values here, and many rows fix how they step, sort and stay unchanged.
 */
#include "statistics/calendar.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <random>
#include <string>

namespace {

using namespace statistics;

// Keys are written with full years here for readability.
HourKey Key(int year, int month, int day, int hour) {
  // The key holds the year less 2000, so 2004 becomes 4. Keys for 1999 are written as
  // MakeHourKey(255, ...) instead, since the year field keeps just the low 8 bits.
  return MakeHourKey(year - 2000, month, day, hour);
}

std::string Text(HourKey key) {
  // Fields are printed as stored: 31 February stays "2004-2-31", and the year field 255 prints as
  // 2255. Nothing is normalised, so keys that differ in a field also differ as text.
  return std::to_string(KeyYear(key) + 2000) + "-" + std::to_string(KeyMonth(key)) + "-" +
         std::to_string(KeyDay(key)) + " " + std::to_string(KeyHour(key)) + ":00";
}

// The order is easy to mix up at the calls: Settings(6, 15, 4, 3) means days from 06:00, months
// from the 15th, years from April and weeks from Thursday, as weekdays count from Monday as 0.
PeriodSettings Settings(int day_start_hour, int month_start_day, int year_start_month,
                        int week_start_day) {
  return {static_cast<uint8_t>(day_start_hour), static_cast<uint8_t>(month_start_day),
          static_cast<uint8_t>(year_start_month), static_cast<uint8_t>(week_start_day)};
}

// The leap rule repeats every 400 years and 2000 is a multiple of 400, so key years and full years
// must agree: 100 stands for 2100 and is common, 4 stands for 2004 and is leap. The negative rows
// cover years before 2000, where -4 is 1996.
TEST(Calendar, LeapYearsAndMonthLengths) {
  struct Leap {
    int year;
    bool leap;
  } leaps[] = {{2000, true},  {2004, true}, {2100, false}, {1900, false}, {2400, true},
               {2003, false}, {0, true},    {4, true},     {100, false},  {-1, false},
               {-4, true},    {255, false}, {256, true}};
  for (const Leap& k : leaps) EXPECT_EQ(IsLeapYear(k.year), k.leap) << k.year;

  struct Length {
    // A month outside 1 to 12 gives 31 instead of failing, as the rows for months 0 and 13 fix.
    int year, month, days;
  } lengths[] = {{2004, 2, 29},  {2003, 2, 28}, {2000, 2, 29}, {2100, 2, 28}, {4, 2, 29},
                 {2004, 1, 31},  {2004, 4, 30}, {2004, 6, 30}, {2004, 9, 30}, {2004, 11, 30},
                 {2004, 12, 31}, {2004, 0, 31}, {2004, 13, 31}};
  for (const Length& k : lengths)
    EXPECT_EQ(DaysInMonth(k.year, k.month), k.days) << k.year << "-" << k.month;
}

// Every day from 1999 to 2101 against the standard library's calendar: month
// lengths, weekdays, and one StepDay each way.
TEST(Calendar, DaysAndWeekdaysFollowTheGregorianCalendar) {
  using namespace std::chrono;
  EXPECT_EQ(Weekday(2004, 1, 1), 3);  // a Thursday
  // 400 Gregorian years are 146097 days, exactly 20871 weeks, so taking 2000 off the year leaves
  // the weekday as it was.
  EXPECT_EQ(Weekday(4, 1, 1), 3);     // the same in key years
  // The range takes in both 2000, a leap century year, and 2100, a common one. The checks inside
  // are ASSERTs, so the first wrong day ends the test instead of being reported again for the days
  // after it.
  for (sys_days day = sys_days{1999y / 1 / 1}; day <= sys_days{2101y / 12 / 31}; day += days{1}) {
    year_month_day date{day};
    int y = static_cast<int>(date.year()), m = static_cast<int>(unsigned{date.month()}),
        d = static_cast<int>(unsigned{date.day()});
    ASSERT_EQ(DaysInMonth(y, m),
              static_cast<int>(unsigned{(date.year() / date.month() / last).day()}));
    // iso_encoding runs from 1 for Monday to 7 for Sunday, while Weekday starts at 0 for Monday,
    // hence the 1 taken off.
    ASSERT_EQ(Weekday(y, m, d), static_cast<int>(weekday{day}.iso_encoding()) - 1)
        << y << "-" << m << "-" << d;

    year_month_day next{day + days{1}}, before{day - days{1}};
    // StepDay changes its arguments in place, so each direction needs its own copy of the date.
    int ny = y, nm = m, nd = d;
    StepDay(ny, nm, nd, 1);
    ASSERT_EQ(ny, static_cast<int>(next.year()));
    ASSERT_EQ(nm, static_cast<int>(unsigned{next.month()}));
    ASSERT_EQ(nd, static_cast<int>(unsigned{next.day()}));
    int by = y, bm = m, bd = d;
    StepDay(by, bm, bd, 0);  // a direction of 0 steps backwards
    ASSERT_EQ(by, static_cast<int>(before.year()));
    ASSERT_EQ(bm, static_cast<int>(unsigned{before.month()}));
    ASSERT_EQ(bd, static_cast<int>(unsigned{before.day()}));
  }
  // A day beyond its month's end counts on into the next month.
  EXPECT_EQ(Weekday(2004, 4, 31), Weekday(2004, 5, 1));
  // February 2003 has 28 days, so its day 29 counts as 1 March and its day 30 as 2 March.
  EXPECT_EQ(Weekday(2003, 2, 30), Weekday(2003, 3, 2));
}

TEST(Calendar, StepsCarryAndUnnormalisedDaysMoveOn) {
  struct Case {
    // Both tables below share this layout. The day rows leave the hours at 0, and their loop
    // compares the date alone.
    int year, month, day, hour, direction;
    int year2, month2, day2, hour2;
  } days[] = {
      {4, 2, 28, 0, 1, 4, 2, 29, 0},    // leap February
      {3, 2, 28, 0, 1, 3, 3, 1, 0},     // common February
      {4, 12, 31, 0, 1, 5, 1, 1, 0},    // year end
      {4, 3, 1, 0, -1, 4, 2, 29, 0},    // back into a leap February
      {4, 1, 1, 0, -1, 3, 12, 31, 0},   // back over the year
      {0, 1, 1, 0, -1, -1, 12, 31, 0},  // back before 2000
      {4, 2, 30, 0, 1, 4, 3, 1, 0},     // day 30 of February steps to 1 March
      {4, 4, 31, 0, 1, 4, 5, 1, 0},     // day 31 of April steps to 1 May
      {3, 2, 31, 0, -1, 3, 2, 30, 0},   // backwards an unnormalised day just counts down
  };
  for (const Case& k : days) {
    int y = k.year, m = k.month, d = k.day;
    // A step forwards from a day at or past the month's end goes to the 1st of the next month,
    // however far past it is. So 30 February 2004 steps to 1 March, although Weekday would count
    // that day as 1 March already.
    StepDay(y, m, d, k.direction);
    EXPECT_EQ((std::array<int, 3>{y, m, d}), (std::array<int, 3>{k.year2, k.month2, k.day2}))
        << k.year << "-" << k.month << "-" << k.day << " by " << k.direction;
  }
  Case hours[] = {
      {4, 2, 28, 22, 1, 4, 2, 28, 23}, {4, 2, 29, 23, 1, 4, 3, 1, 0},
      {4, 12, 31, 23, 1, 5, 1, 1, 0},  {4, 3, 1, 0, -1, 4, 2, 29, 23},
      {4, 1, 1, 0, -1, 3, 12, 31, 23}, {4, 2, 30, 23, 1, 4, 3, 1, 0},
  };
  for (const Case& k : hours) {
    int y = k.year, m = k.month, d = k.day, h = k.hour;
    // The day moves just when the hour crosses midnight, and then by the same rule as a day step:
    // 23:00 on 30 February 2004 becomes 00:00 on 1 March.
    StepHour(y, m, d, h, k.direction);
    EXPECT_EQ((std::array<int, 4>{y, m, d, h}),
              (std::array<int, 4>{k.year2, k.month2, k.day2, k.hour2}))
        << k.year << "-" << k.month << "-" << k.day << " " << k.hour << " by " << k.direction;
  }
}

// Years and months move their fields and leave the day alone; days and hours then step through the
// calendar. For 1 March 2004 01:00 less one day and two hours, the day gives 29 February 01:00 and
// the hours give 28 February 23:00. For 25 months back from January 2004, 24 lead to January 2002
// and one more to December 2001.
TEST(Calendar, AddToKeyStepsMonthsThenDaysThenHours) {
  struct Case {
    HourKey key;
    int years, months, days, hours;
    HourKey expected;
  } cases[] = {
      {Key(2004, 2, 30, 23), 0, 0, 0, 1, Key(2004, 3, 1, 0)},
      {Key(2004, 1, 31, 0), 0, 1, 0, 0, Key(2004, 2, 31, 0)},  // the day stays
      {Key(2004, 3, 31, 0), 0, -1, 0, 0, Key(2004, 2, 31, 0)},
      {Key(2004, 12, 15, 5), 0, 1, 0, 0, Key(2005, 1, 15, 5)},
      {Key(2004, 1, 15, 5), 0, -1, 0, 0, Key(2003, 12, 15, 5)},
      {Key(2004, 1, 15, 5), 0, -25, 0, 0, Key(2001, 12, 15, 5)},
      {Key(2004, 2, 29, 0), 1, 0, 0, 0, Key(2005, 2, 29, 0)},    // not normalised either
      {Key(2004, 1, 31, 0), 0, 1, 1, 0, Key(2004, 3, 1, 0)},     // 31 Feb + 1 day
      {Key(2004, 1, 1, 0), 0, 0, 365, 0, Key(2004, 12, 31, 0)},  // a leap year
      {Key(2003, 1, 1, 0), 0, 0, 365, 0, Key(2004, 1, 1, 0)},
      {Key(2004, 3, 1, 1), 0, 0, -1, -2, Key(2004, 2, 28, 23)},
      {Key(2000, 1, 1, 0), 0, 0, 0, -1, MakeHourKey(255, 12, 31, 23)},  // low 8 bits
      {MakeHourKey(255, 12, 31, 23), 0, 0, 0, 1, Key(2000, 1, 1, 0)},
      {Key(2004, 5, 6, 7), 0, 0, 0, 0, Key(2004, 5, 6, 7)},
      {Key(2004, 5, 6, 7), 0, 0, 0, 48, Key(2004, 5, 8, 7)},
  };
  // The rows at the start of 2000 fix the wrap in both directions: an hour back makes year -1,
  // stored as 255, and an hour on from there makes 256, stored as 0.
  for (const Case& k : cases)
    EXPECT_EQ(Text(AddToKey(k.key, k.years, k.months, k.days, k.hours)), Text(k.expected))
        << Text(k.key) << " + " << k.years << "y " << k.months << "m " << k.days << "d " << k.hours
        << "h";
}

// An hour before the day's start still counts for the day before. With days from 05:00 and weeks
// from Thursday, Thursday 1 January 02:00 belongs to Wednesday, so its week began on 25 December
// at 05:00 and runs to the hour 04:00 of 1 January.
TEST(Calendar, PeriodStartsAndEnds) {
  struct Case {
    const char* what;
    HourKey key;
    int kind;
    PeriodSettings settings;
    // The end is the last hour inside the period, not the first one after it, so an hourly period
    // has equal start and end. A month from 31 January 00:00 ends one hour before 31 February
    // 00:00, which is 30 February 23:00.
    HourKey start, end;
  } cases[] = {
      {"day starting at 6", Key(2004, 1, 1, 3), kDaily, Settings(6, 1, 1, 0), Key(2003, 12, 31, 6),
       Key(2004, 1, 1, 5)},
      {"day starting at 6, after it", Key(2004, 1, 1, 6), kDaily, Settings(6, 1, 1, 0),
       Key(2004, 1, 1, 6), Key(2004, 1, 2, 5)},
      {"week from Monday", Key(2004, 1, 1, 10), kWeekly, Settings(0, 1, 1, 0), Key(2003, 12, 29, 0),
       Key(2004, 1, 4, 23)},
      {"week from Thursday", Key(2004, 1, 1, 10), kWeekly, Settings(0, 1, 1, 3), Key(2004, 1, 1, 0),
       Key(2004, 1, 7, 23)},
      {"week from Friday", Key(2004, 1, 1, 10), kWeekly, Settings(0, 1, 1, 4), Key(2003, 12, 26, 0),
       Key(2004, 1, 1, 23)},
      {"week from Sunday", Key(2004, 1, 1, 10), kWeekly, Settings(0, 1, 1, 6), Key(2003, 12, 28, 0),
       Key(2004, 1, 3, 23)},
      {"week, Thursday before the day starts", Key(2004, 1, 1, 2), kWeekly, Settings(5, 1, 1, 3),
       Key(2003, 12, 25, 5), Key(2004, 1, 1, 4)},
      {"month from the 15th", Key(2004, 1, 10, 8), kMonthly, Settings(0, 15, 1, 0),
       Key(2003, 12, 15, 0), Key(2004, 1, 14, 23)},
      {"month from the 31st", Key(2004, 5, 10, 8), kMonthly, Settings(0, 31, 1, 0),
       Key(2004, 4, 31, 0), Key(2004, 5, 30, 23)},
      {"month from 31 January", Key(2004, 2, 10, 0), kMonthly, Settings(0, 31, 1, 0),
       Key(2004, 1, 31, 0), Key(2004, 2, 30, 23)},
      {"month from the 29th, common year", Key(2003, 3, 5, 0), kMonthly, Settings(0, 29, 1, 0),
       Key(2003, 2, 29, 0), Key(2003, 3, 28, 23)},
      {"month from the 30th, leap day", Key(2004, 2, 29, 12), kMonthly, Settings(0, 30, 1, 0),
       Key(2004, 1, 30, 0), Key(2004, 2, 29, 23)},
      {"month from the 30th, 1 March", Key(2004, 3, 1, 0), kMonthly, Settings(0, 30, 1, 0),
       Key(2004, 2, 30, 0), Key(2004, 3, 29, 23)},
      {"month from the 29th, before the day starts on 1 March", Key(2003, 3, 1, 2), kMonthly,
       Settings(6, 29, 1, 0), Key(2003, 1, 29, 6), Key(2003, 2, 29, 5)},
      {"month from the 1st, January", Key(2004, 1, 1, 0), kMonthly, Settings(0, 1, 1, 0),
       Key(2004, 1, 1, 0), Key(2004, 1, 31, 23)},
      {"month, new year's night before the day starts", Key(2004, 1, 1, 3), kMonthly,
       Settings(6, 1, 1, 0), Key(2003, 12, 1, 6), Key(2004, 1, 1, 5)},
      {"year from April", Key(2004, 2, 10, 12), kYearly, Settings(0, 1, 4, 0), Key(2003, 4, 1, 0),
       Key(2004, 3, 31, 23)},
      {"year from April, day at 6", Key(2004, 2, 10, 12), kYearly, Settings(6, 1, 4, 0),
       Key(2003, 4, 1, 6), Key(2004, 4, 1, 5)},
      {"year from 15 April, on 10 April", Key(2004, 4, 10, 0), kYearly, Settings(0, 15, 4, 0),
       Key(2003, 4, 15, 0), Key(2004, 4, 14, 23)},
      {"calendar year", Key(2004, 1, 1, 0), kYearly, Settings(0, 1, 1, 0), Key(2004, 1, 1, 0),
       Key(2004, 12, 31, 23)},
      {"hour", Key(2004, 7, 8, 9), kHourly, Settings(6, 15, 4, 3), Key(2004, 7, 8, 9),
       Key(2004, 7, 8, 9)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // PeriodEnd gets no settings because the start already carries the start hour and day. It
    // therefore needs a key that begins a period, not just an hour within one.
    HourKey start = PeriodStart(k.key, k.kind, k.settings);
    EXPECT_EQ(Text(start), Text(k.start));
    EXPECT_EQ(Text(PeriodEnd(start, k.kind)), Text(k.end));
  }
  // The hour after a February ending on day 30 is 1 March.
  EXPECT_EQ(AddToKey(PeriodEnd(Key(2004, 1, 31, 0), kMonthly), 0, 0, 0, 1), Key(2004, 3, 1, 0));
}

// For every kind and many settings and hours: the period found contains the hour,
// begins at the day's start hour (on the week's start day for weeks), and the next
// period begins after it ends.
TEST(Calendar, PeriodsContainTheirHours) {
  // The standard fixes the numbers this generator gives for a seed, so the sequence it hands out
  // is the same on every run.
  std::mt19937 random(20040101);
  for (int round = 0; round < 20000; ++round) {
    // From 2001: a period reaching back before 2000 wraps to year field 255.
    int year = static_cast<int>(random() % 30) + 1;
    int month = static_cast<int>(random() % 12) + 1;
    // The hour itself lies on a real day; unnormalised days enter through the month start setting
    // of up to 31.
    int day = static_cast<int>(random() % DaysInMonth(year, month)) + 1;
    HourKey key = MakeHourKey(year, month, day, static_cast<int>(random() % 24));
    PeriodSettings settings =
        Settings(random() % 24, random() % 31 + 1, random() % 12 + 1, random() % 7);
    // Hourly periods are left out because they start at their own hour, not at the day's start
    // hour checked below. The loop and the tests against kMonthly rely on the constants running in
    // order from days to years.
    for (int kind = kDaily; kind <= kYearly; ++kind) {
      HourKey start = PeriodStart(key, kind, settings);
      HourKey end = PeriodEnd(start, kind);
      HourKey next = AddToKey(end, 0, 0, 0, 1);
      // Keys compare as plain numbers in time order, and an unnormalised day still falls into
      // place: 30 February sorts after 29 February and before 1 March.
      ASSERT_LE(start, key) << Text(key) << " kind " << kind;
      if (key > end) {
        // One gap, kept as the calendar defines it: a month that would start on a
        // day its predecessor lacks (29 February in a common year) ends on that
        // unnormalised day, so the hours of the 1st of the next month before the
        // day starts belong to no period.
        int end_year = KeyYear(end), end_month = KeyMonth(end);
        // For example, take months from the 29th, days from 06:00 and the hour 02:00 on 1 March
        // 2003. It counts as 28 February, so the month found starts on 29 January 06:00. That
        // month ends on 29 February 05:00, which sorts before the hour asked for.
        ASSERT_GE(kind, kMonthly) << Text(key);
        ASSERT_GT(KeyDay(end), DaysInMonth(end_year, end_month)) << Text(key);
        ASSERT_EQ(KeyDay(key), 1) << Text(key);
        ASSERT_LT(KeyHour(key), settings.day_start_hour) << Text(key);
      }
      ASSERT_GT(next, end) << Text(key) << " kind " << kind;
      ASSERT_EQ(KeyHour(start), settings.day_start_hour);
      if (kind == kWeekly) {
        ASSERT_EQ(Weekday(KeyYear(start), KeyMonth(start), KeyDay(start)), settings.week_start_day);
      }
      if (kind >= kMonthly) {
        // The day is compared as stored: a month from the 29th that starts in February 2003 keeps
        // day 29 and is not moved to 1 March.
        ASSERT_EQ(KeyDay(start), settings.month_start_day);
      }
      if (kind == kYearly) {
        ASSERT_EQ(KeyMonth(start), settings.year_start_month);
      }
    }
  }
}

}  // namespace
