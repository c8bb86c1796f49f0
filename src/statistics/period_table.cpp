#include "statistics/period_table.h"

#include <cstdio>
#include <ctime>
#include <memory>
#include <new>

#include "statistics/statistics_file.h"

namespace statistics {

namespace {

// Days from 1 January 1970 to the given date, on the proleptic Gregorian calendar.
// A day beyond its month's end simply counts on, as unnormalised keys do.
int64_t DaysFromCivil(int64_t year, int month, int day) {
  // Months outside 1-12 (only in damaged files) carry into the year.
  int months = month - 1;
  year += (months >= 0 ? months : months - 11) / 12;
  month = ((months % 12) + 12) % 12 + 1;
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t year_of_era = year - era * 400;
  const int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

// The key's hour counted on the calendar. Daylight-saving changes are not seen:
// the rows step through keys the same way, one per wall-clock hour.
int64_t HourNumber(HourKey key) {
  return DaysFromCivil(2000 + KeyYear(key), KeyMonth(key), KeyDay(key)) * 24 + KeyHour(key);
}

// Rows a table of kind needs from earliest to latest: the seconds from earliest's
// hour at minute 59 to latest's hour at minute 0, in whole hours, in nominal
// periods, and two more. The period start before earliest is covered by the two.
int64_t RowCount(HourKey earliest, HourKey latest, int kind) {
  const int64_t hours = HourNumber(latest) - HourNumber(earliest);
  const int64_t whole_hours = hours >= 1 ? hours - 1 : 0;
  return whole_hours / kNominalPeriodHours[kind] + 2;
}

bool IsPrintableKey(HourKey key) {
  return KeyMonth(key) >= 1 && KeyMonth(key) <= 12 && KeyDay(key) >= 1 && KeyDay(key) <= 31 &&
         KeyHour(key) <= 23;
}

// format applied by the C run-time to the key's hour at minute. A key that no date
// could have (only a damaged file holds one) is shown as plain numbers instead, so
// the run-time never sees a date it may reject.
std::string FormatKey(HourKey key, int minute, const char* format) {
  char text[160];
  const int year = 2000 + KeyYear(key);
  if (!IsPrintableKey(key)) {
    std::snprintf(text, sizeof(text), "%02d.%02d.%04d %02d:%02d", KeyDay(key), KeyMonth(key), year,
                  KeyHour(key), minute);
    return text;
  }
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = KeyMonth(key) - 1;
  parts.tm_mday = KeyDay(key);
  parts.tm_hour = KeyHour(key);
  parts.tm_min = minute;
  parts.tm_wday = (Weekday(KeyYear(key), KeyMonth(key), KeyDay(key)) + 1) % 7;  // Sunday 0
  parts.tm_yday =
      static_cast<int>(DaysFromCivil(year, KeyMonth(key), KeyDay(key)) - DaysFromCivil(year, 1, 1));
  parts.tm_isdst = -1;
  size_t length = std::strftime(text, sizeof(text), format, &parts);
  return std::string(text, length);
}

std::string DatesOf(const PeriodRow& row) {
  return FormatKey(row.start, 0, "%x") + " - " + FormatKey(row.end, 59, "%x");
}

bool IsSelected(const filters::Filter& filter) {
  return filter.config.selected_statistics != 0;
}

// Gives rows [first, last) their bounds, going on from start (the first hour of
// the next period), and stops at a period that starts after latest. Returns the
// end of the rows laid: last, or the row of that period.
int LayRows(PeriodTable& table, HourKey& start, int first, int last, HourKey latest) {
  int j = first;
  for (; j < last; ++j) {
    PeriodRow& row = table.rows[j];
    row.start = start;
    row.end = PeriodEnd(start, table.kind);
    if (row.start > latest) break;
    start = AddToKey(row.end, 0, 0, 0, 1);
  }
  return j;
}

// One selected Filter's statistics file while the rows are filled. The records are
// taken a block at a time straight from the reader's buffer; the end of the file
// reads as a key above every row. The counts are 32-bit and the key is an HourKey,
// so stores of the rows' 64-bit sums never alias them and they stay in registers.
constexpr HourKey kEndKey = 0xFFFFFFFF;

struct RowSource {
  HourRecordReader reader;
  const uint8_t* next = nullptr;  // the current record's image; null at the end
  int left = 0;                   // records of the block from next on
  HourKey key = kEndKey;          // the current record's key
  int reached = 0;                // rows this Filter reached

  // Moves to the following record and returns its key.
  HourKey Advance() {
    if (--left > 0) {
      next += kHourRecordBytes;
      return key = base::GetU32(next);
    }
    int64_t count = 0;
    next = reader.NextBlock(&count);
    left = static_cast<int>(count);
    return key = next ? base::GetU32(next) : kEndKey;
  }
};

// Rows laid at a time, just ahead of filling them, so they are filled while still
// in the cache.
constexpr int kChunkRows = 512;

// Fills rows [first, last) from every active source, row by row: each row's sums
// are gathered in registers over all Filters and stored once. A source whose file
// ends is taken out of the active ones (the first `active` of sources), having
// reached the first row it had nothing for.
void FillRows(PeriodTable& table, RowSource** sources, int& active, int first, int last,
              HourKey latest) {
  PeriodRow* rows = table.rows.data();
  for (int j = first; j < last && active > 0; ++j) {
    const HourKey start = rows[j].start;
    const HourKey limit = rows[j].end < latest ? rows[j].end : latest;
    uint64_t upload = 0;
    uint64_t download = 0;
    for (int i = 0; i < active; ++i) {
      RowSource& s = *sources[i];
      HourKey key = s.key;
      if (key == start && key == limit) {
        // The usual case of an hourly table: the record is the row's hour, and the
        // next one is a later hour.
        upload += base::GetU64(s.next + 4);
        download += base::GetU64(s.next + 12);
        key = s.Advance();
        if (key > limit || !s.next) continue;
        // The same hour again (a damaged file) is added like any record.
      } else {
        while (key < start) key = s.Advance();
        if (key > limit) {
          // A record may hold the end marker's value too; only a missing one ends.
          if (!s.next) {
            s.reached = j;
            sources[i--] = sources[--active];
            sources[active] = &s;
          }
          continue;
        }
      }
      do {
        upload += base::GetU64(s.next + 4);
        download += base::GetU64(s.next + 12);
        key = s.Advance();
      } while (key <= limit && s.next);
    }
    rows[j].upload += upload;
    rows[j].download += download;
  }
}

}  // namespace

void BuildPeriodTable(PeriodTable& table, int kind,
                      const base::GrowableArray<filters::Filter>& filters,
                      const std::string& directory, HourKey earliest, HourKey latest) {
  table.built = false;
  // Keeps the storage of the last build: the page rebuilds its table often.
  table.rows.clear();
  table.shown_count = 0;
  table.export_range = ExportRange{};
  if (kind < 0 || kind >= kPeriodKindCount) return;
  table.kind = kind;

  // Before the first save there are no hours to show.
  if (earliest != 0 && latest != 0) {
    try {
      table.rows.assign(static_cast<size_t>(RowCount(earliest, latest, kind)), PeriodRow{});
    } catch (const std::bad_alloc&) {
      table.rows = std::vector<PeriodRow>();
      return;
    }
  }
  table.built = true;

  const filters::Filter* first = nullptr;
  for (const filters::Filter& filter : filters)
    if (!first && IsSelected(filter)) first = &filter;
  if (!first) {
    table.export_range = ExportRange{0, -1};
    return;
  }
  table.settings = PeriodSettingsOf(first->config);
  std::vector<std::unique_ptr<RowSource>> owned;
  for (const filters::Filter& filter : filters) {
    if (!IsSelected(filter) || table.rows.empty()) continue;
    std::string path = StatisticsFilePath(directory, filter.config.name);
    if (path.empty()) continue;
    auto source = std::make_unique<RowSource>();
    if (!source->reader.Open(path) || source->reader.RecordCount() < 1) continue;
    int64_t count = 0;
    source->next = source->reader.NextBlock(&count);
    if (!source->next) continue;
    source->left = static_cast<int>(count);
    source->key = base::GetU32(source->next);
    owned.push_back(std::move(source));
  }
  std::vector<RowSource*> sources;
  for (auto& source : owned) sources.push_back(source.get());
  int active = static_cast<int>(sources.size());

  // The rows are laid and filled chunk by chunk, so each chunk is still in the
  // cache from being laid when the Filters' records are added to it.
  const int row_count = static_cast<int>(table.rows.size());
  HourKey start = PeriodStart(earliest, table.kind, table.settings);
  int laid = 0;
  for (int first = 0; first < row_count; first += kChunkRows) {
    int last = first + kChunkRows < row_count ? first + kChunkRows : row_count;
    laid = LayRows(table, start, first, last, latest);
    FillRows(table, sources.data(), active, first, laid, latest);
    if (laid < last) break;
  }
  // Sources still active reached every row laid.
  for (int i = 0; i < active; ++i) sources[i]->reached = laid;
  for (const RowSource* source : sources)
    if (source->reached > table.shown_count) table.shown_count = source->reached;
  table.export_range = ExportRange{0, table.shown_count - 1};
}

void BuildPeriodTable(PeriodTable& table, int kind,
                      const base::GrowableArray<filters::Filter>& filters,
                      const std::string& directory) {
  BuildPeriodTable(table, kind, filters, directory, EarliestKey(), LatestKey());
}

std::string PeriodLabel(const PeriodRow& row, int kind, const PeriodSettings& settings) {
  switch (kind) {
    case kHourly:
      return FormatKey(row.start, 0, "%x") + "   " + FormatKey(row.start, 0, "%H:%M") + " - " +
             FormatKey(row.end, 59, "%H:%M");
    case kDaily:
      return FormatKey(row.start, 0, "%x");
    case kWeekly:
      return DatesOf(row);
    case kMonthly:
      return settings.month_start_day == 1 ? FormatKey(row.start, 0, "%B %Y") : DatesOf(row);
    case kYearly:
      return settings.year_start_month == 1 ? FormatKey(row.start, 0, "%Y") : DatesOf(row);
    default:
      return std::string();
  }
}

std::string ExportFileName(const PeriodTable& table,
                           const base::GrowableArray<filters::Filter>& filters) {
  constexpr size_t kMaxNameCharacters = 259;
  std::string text;
  for (const filters::Filter& filter : filters) {
    if (!IsSelected(filter)) continue;
    if (text.size() + filter.config.name.size() + 1 > kMaxNameCharacters) break;
    text += filter.config.name;
    text += '+';
  }
  if (!text.empty()) text.back() = ' ';

  const ExportRange& range = table.export_range;
  if (!table.built || range.first < 0 || range.first > range.last ||
      range.last >= table.shown_count) {
    if (!text.empty()) text.pop_back();
    return text;
  }
  const HourKey a = table.rows[range.first].start;
  const HourKey b = table.rows[range.last].end;
  text += FormatKey(a, 0, "%x %Hh%Mm");
  if (a != b) text += "  -  " + FormatKey(b, 59, "%x %Hh%Mm");
  return text;
}

}  // namespace statistics
