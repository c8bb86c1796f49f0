// "/report": the Statistics page's rows for scripts, as the export's CSV or as
// JSON, built by the page's own period table from the statistics files, which
// are only read.
#pragma once

#include <string>
#include <vector>

#include "base/growable_array.h"
#include "filters/filter_record.h"
#include "statistics/calendar.h"
#include "statistics/hour_key.h"
#include "statistics/period_table.h"

namespace statistics {

// Exit codes of a report.
inline constexpr int kReportDone = 0;
inline constexpr int kReportBadArguments = 1;  // a bad switch or date
inline constexpr int kReportUnknownFilter = 2;
inline constexpr int kReportNoData = 3;  // the data directory cannot be found

enum class ReportFormat { kCsv, kJson };

struct ReportRequest {
  std::string filter;  // empty or "*": every Filter, each in a section of its own
  bool sum = false;    // "/sum": every Filter together, as the page shows them all selected
  int kind = kDaily;
  HourKey from = 0;  // first hour of the first day asked for; 0: from the first row
  HourKey to = 0;    // last hour of the last day; 0: to the last row
  ReportFormat format = ReportFormat::kCsv;
};

// Reads the words after "/report" (switches without regard to case). False with a
// message for the user on an unknown switch, a second Filter, or a date that is
// not YYYY-MM-DD (or DD.MM.YYYY) of the years 2000 to 2255, or a /from after /to.
bool ParseReportArguments(const std::vector<std::string>& words, ReportRequest& request,
                          std::string& error);

// The table as the page builds it for the Filters the request names (one Filter
// its own period starts; all of them together, with sum, those of the first): rows from the
// period of the earliest record of any Filter's file in directory through now,
// the export range cut to the rows that overlap from to. kReportUnknownFilter
// when no Filter has the name.
int BuildReportTable(const ReportRequest& request, const base::GrowableArray<filters::Filter>& all,
                     const std::string& directory, HourKey now, PeriodTable& table,
                     std::vector<std::string>& names, std::string& error);

// The rows of the export range as JSON: the Filters, the period kind, per row the
// ISO local times of its first and last second with download, upload and total
// bytes, and the totals of those rows.
std::string ReportJson(const PeriodTable& table, const std::vector<std::string>& names);

// The whole report: the text for standard output, or a message for standard error.
// For every Filter without sum, one section per Filter in list order, each that
// Filter's table alone: in CSV a line "[name]" and then the export's text, with an
// empty line between sections; in JSON an array of ReportJson's objects.
int RunReport(const ReportRequest& request, const base::GrowableArray<filters::Filter>& all,
              const std::string& directory, HourKey now, const std::string& separator,
              std::string& output, std::string& error);

}  // namespace statistics
