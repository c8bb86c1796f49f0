// The Statistics page's table: one row per period of a kind (hour to year) with the
// bytes the selected Filters' statistics files hold for it, and the texts that name
// a row on the page and in the proposed export file name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/growable_array.h"
#include "filters/filter_record.h"
#include "statistics/calendar.h"
#include "statistics/hour_key.h"

namespace statistics {

struct PeriodRow {
  HourKey start = 0;  // first hour of the period
  HourKey end = 0;    // last hour: PeriodEnd of start
  uint64_t upload = 0;
  uint64_t download = 0;
  bool operator==(const PeriodRow&) const = default;
};

// Indexes of the first and the last row to export, inclusive.
struct ExportRange {
  int first = 0;
  int last = -1;
};

struct PeriodTable {
  // False when there is no table: never built, a kind outside 0-4, or no memory.
  bool built = false;
  // Every row made room for; only the first shown_count hold data.
  std::vector<PeriodRow> rows;
  int shown_count = 0;
  int kind = kDaily;
  // Those of the first selected Filter.
  PeriodSettings settings;
  // Kept by the page; a build sets it to every shown row.
  ExportRange export_range;
};

// Rebuilds table for kind from the statistics files (in directory) of the Filters
// whose Statistics-page flag is set, over the hours from earliest to latest. Every
// Filter's rows start at the period of earliest, so rows line up across Filters and
// periods without records between others show zeros. The shown count is the
// largest number of rows a Filter reached before its file ended.
void BuildPeriodTable(PeriodTable& table, int kind,
                      const base::GrowableArray<filters::Filter>& filters,
                      const std::string& directory, HourKey earliest, HourKey latest);
// The same from EarliestKey to LatestKey, the hours the save cycle has written.
void BuildPeriodTable(PeriodTable& table, int kind,
                      const base::GrowableArray<filters::Filter>& filters,
                      const std::string& directory);

// The row's text on the page, with dates in the C run-time's locale (the user's,
// once the program has adopted it): the date of the start, for hours also both
// times, for weeks both dates, for months "January 2004" and for years "2004" when
// the period starts with the calendar's, else both dates. Empty for a bad kind.
std::string PeriodLabel(const PeriodRow& row, int kind, const PeriodSettings& settings);

// The name the Export command proposes: the selected Filters' names joined by "+"
// (as many as fit in 259 characters), a blank, then the date and time of the start
// of the export range's first row, and of the end of its last row when that is
// another hour. Without a valid export range, only the names.
std::string ExportFileName(const PeriodTable& table,
                           const base::GrowableArray<filters::Filter>& filters);

}  // namespace statistics
