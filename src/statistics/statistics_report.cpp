#include "statistics/statistics_report.h"

#include <cinttypes>
#include <cstdio>

#include "base/text_compare.h"
#include "statistics/statistics_csv.h"
#include "statistics/statistics_file.h"
#include "statistics/statistics_page_rules.h"

namespace statistics {
namespace {

constexpr const char* kKindSwitches[kPeriodKindCount] = {"/hourly", "/daily", "/weekly", "/monthly",
                                                         "/yearly"};
constexpr const char* kKindNames[kPeriodKindCount] = {"hourly", "daily", "weekly", "monthly",
                                                      "yearly"};

bool ReadNumber(const std::string& text, size_t at, size_t digits, int& value) {
  if (at + digits > text.size()) return false;
  value = 0;
  for (size_t i = at; i < at + digits; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// YYYY-MM-DD or DD.MM.YYYY, as the key of that day's hour.
bool ReadDate(const std::string& text, int hour, HourKey& key) {
  int year = 0, month = 0, day = 0;
  bool read = false;
  if (text.size() == 10 && text[4] == '-' && text[7] == '-')
    read = ReadNumber(text, 0, 4, year) && ReadNumber(text, 5, 2, month) &&
           ReadNumber(text, 8, 2, day);
  else if (text.size() == 10 && text[2] == '.' && text[5] == '.')
    read = ReadNumber(text, 0, 2, day) && ReadNumber(text, 3, 2, month) &&
           ReadNumber(text, 6, 4, year);
  if (!read || year < 2000 || year > 2255 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year - 2000, month))
    return false;
  key = MakeHourKey(year - 2000, month, day, hour);
  return true;
}

// "2004-01-31T06:00:00" for the start of the key's hour, ":59:59" for its end.
std::string IsoTime(HourKey key, bool end_of_hour) {
  char text[32];
  std::snprintf(text, sizeof(text), "%04d-%02d-%02dT%02d:%s", KeyYear(key) + 2000, KeyMonth(key),
                KeyDay(key), KeyHour(key), end_of_hour ? "59:59" : "00:00");
  return text;
}

void JsonString(std::string& out, const std::string& text) {
  out += '"';
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

void JsonCounts(std::string& out, uint64_t download, uint64_t upload) {
  char numbers[112];
  std::snprintf(numbers, sizeof(numbers),
                "\"download\": %" PRIu64 ", \"upload\": %" PRIu64 ", \"total\": %" PRIu64, download,
                upload, download + upload);
  out += numbers;
}

// The smallest real first key of the Filters' statistics files, or now.
HourKey EarliestRecord(const base::GrowableArray<filters::Filter>& all,
                       const std::string& directory, HourKey now) {
  HourKey earliest = now;
  for (const filters::Filter& filter : all) {
    HourRecordReader reader;
    HourRecord first;
    if (!reader.Open(StatisticsFilePath(directory, filter.config.name)) || !reader.Next(first))
      continue;
    if (IsCalendarKey(first.key) && first.key < earliest) earliest = first.key;
  }
  return earliest;
}

}  // namespace

bool ParseReportArguments(const std::vector<std::string>& words, ReportRequest& request,
                          std::string& error) {
  request = ReportRequest();
  bool filter_given = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    bool known = false;
    for (int kind = 0; kind < kPeriodKindCount; ++kind) {
      if (base::SameTextIgnoringCase(word, kKindSwitches[kind])) {
        request.kind = kind;
        known = true;
      }
    }
    if (known) continue;
    if (base::SameTextIgnoringCase(word, "/sum")) {
      request.sum = true;
    } else if (base::SameTextIgnoringCase(word, "/csv")) {
      request.format = ReportFormat::kCsv;
    } else if (base::SameTextIgnoringCase(word, "/json")) {
      request.format = ReportFormat::kJson;
    } else if (base::SameTextIgnoringCase(word, "/from") ||
               base::SameTextIgnoringCase(word, "/to")) {
      const bool from = base::SameTextIgnoringCase(word, "/from");
      if (i + 1 >= words.size()) {
        error = word + " needs a date (YYYY-MM-DD).";
        return false;
      }
      const std::string& date = words[++i];
      if (!ReadDate(date, from ? 0 : 23, from ? request.from : request.to)) {
        error = "Not a date: \"" + date + "\" (use YYYY-MM-DD).";
        return false;
      }
    } else if (!word.empty() && word[0] == '/') {
      error = "Unknown switch: " + word;
      return false;
    } else if (filter_given) {
      error = "Only one Filter (or *) can be named: \"" + word + "\".";
      return false;
    } else {
      request.filter = word;
      filter_given = true;
    }
  }
  if (request.from != 0 && request.to != 0 && request.from > request.to) {
    error = "/from is after /to.";
    return false;
  }
  return true;
}

int BuildReportTable(const ReportRequest& request, const base::GrowableArray<filters::Filter>& all,
                     const std::string& directory, HourKey now, PeriodTable& table,
                     std::vector<std::string>& names, std::string& error) {
  const bool every = request.filter.empty() || request.filter == "*";
  base::GrowableArray<filters::Filter> chosen;
  names.clear();
  for (const filters::Filter& filter : all) {
    filters::Filter copy = filter;
    copy.config.selected_statistics =
        every || base::SameTextIgnoringCase(filter.config.name, request.filter) ? 1 : 0;
    if (copy.config.selected_statistics) names.push_back(filter.config.name);
    chosen.Append(copy);
  }
  if (!every && names.empty()) {
    error = "Unknown Filter: \"" + request.filter + "\".";
    return kReportUnknownFilter;
  }
  BuildPeriodTable(table, request.kind, chosen, directory, EarliestRecord(all, directory, now),
                   now);
  // The rows that overlap the days asked for.
  ExportRange range{0, -1};
  bool found = false;
  for (int i = 0; i < table.shown_count; ++i) {
    const PeriodRow& row = table.rows[i];
    if ((request.from != 0 && row.end < request.from) ||
        (request.to != 0 && row.start > request.to))
      continue;
    if (!found) range.first = i;
    range.last = i;
    found = true;
  }
  table.export_range = range;
  return kReportDone;
}

std::string ReportJson(const PeriodTable& table, const std::vector<std::string>& names) {
  std::string out = "{\n  \"filters\": [";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    JsonString(out, names[i]);
  }
  out += "],\n  \"period\": \"";
  out += table.kind >= 0 && table.kind < kPeriodKindCount ? kKindNames[table.kind] : "";
  out += "\",\n  \"rows\": [";
  uint64_t download = 0, upload = 0;
  bool first_row = true;
  for (int i = table.export_range.first; table.built && i <= table.export_range.last; ++i) {
    const PeriodRow& row = table.rows[i];
    out += first_row ? "\n" : ",\n";
    first_row = false;
    out += "    {\"start\": \"" + IsoTime(row.start, false) + "\", \"end\": \"" +
           IsoTime(row.end, true) + "\", ";
    JsonCounts(out, row.download, row.upload);
    out += '}';
    download += row.download;
    upload += row.upload;
  }
  out += first_row ? "],\n" : "\n  ],\n";
  out += "  \"sum\": {";
  JsonCounts(out, download, upload);
  out += "}\n}\n";
  return out;
}

namespace {

// One table's text in the request's format.
int ReportSection(const ReportRequest& request, const base::GrowableArray<filters::Filter>& all,
                  const std::string& directory, HourKey now, const std::string& separator,
                  std::string& output, std::string& error) {
  PeriodTable table;
  std::vector<std::string> names;
  const int result = BuildReportTable(request, all, directory, now, table, names, error);
  if (result != kReportDone) return result;
  output = request.format == ReportFormat::kJson ? ReportJson(table, names)
                                                 : ExportText(table, separator);
  return kReportDone;
}

}  // namespace

int RunReport(const ReportRequest& request, const base::GrowableArray<filters::Filter>& all,
              const std::string& directory, HourKey now, const std::string& separator,
              std::string& output, std::string& error) {
  const bool every = request.filter.empty() || request.filter == "*";
  if (!every || request.sum)
    return ReportSection(request, all, directory, now, separator, output, error);

  const bool json = request.format == ReportFormat::kJson;
  output = json ? "[" : "";
  for (int i = 0; i < all.Count(); ++i) {
    ReportRequest one = request;
    one.filter = all[i].config.name;
    std::string section;
    const int result = ReportSection(one, all, directory, now, separator, section, error);
    if (result != kReportDone) return result;
    if (json) {
      output += i > 0 ? ",\n" : "\n";
      output += section.substr(0, section.size() - 1);  // the object without its line end
    } else {
      if (i > 0) output += "\r\n";
      output += "[" + one.filter + "]\r\n" + section;
    }
  }
  if (json) output += all.Count() > 0 ? "\n]\n" : "]\n";
  return kReportDone;
}

}  // namespace statistics
