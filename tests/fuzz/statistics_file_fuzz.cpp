// Feeds a Filter's statistics file to the readers and to a save, then builds the
// Statistics page's table from what the save leaves. Checks: the reader hands out
// exactly the file's whole 20-byte records, in file order; range sums follow the
// skip-then-add rule; a save stores its record once without losing or doubling
// another and keeps a sorted file sorted; the table's rows run in ascending order
// and, for a sorted file, hold what an independent sum of the records gives; and
// nothing but the statistics file appears in the base directory.
//
// Input: flags (bit 0 sorts the records and drops repeated keys, bit 1 gives every
// record a real date, bit 2 closes the hour, bits 3-5 the table's kind), the
// Filter's four period settings, the saved hour (year, month, day, hour bytes, made
// into a date), a range (two keys), the counter (eight bytes), then the file.

#include <algorithm>
#include <map>

#include "base/growable_array.h"
#include "filters/filter_record.h"
#include "fuzz_support.h"
#include "statistics/calendar.h"
#include "statistics/period_table.h"
#include "statistics/statistics_file.h"

namespace {

using fuzz::Check;
using statistics::HourKey;
using statistics::HourRecord;
using statistics::kHourRecordBytes;
namespace fs = std::filesystem;

fs::path& Base() {
  static fs::path base;
  return base;
}

HourKey RealKey(uint32_t raw) {
  return statistics::MakeHourKey(static_cast<int>((raw >> 24) % 41), 1 + ((raw >> 16) & 0xFF) % 12,
                                 1 + ((raw >> 8) & 0xFF) % 28, static_cast<int>((raw & 0xFF) % 24));
}

std::vector<HourRecord> RecordsOf(const std::vector<uint8_t>& bytes) {
  std::vector<HourRecord> records;
  for (size_t at = 0; at + kHourRecordBytes <= bytes.size(); at += kHourRecordBytes)
    records.push_back(statistics::DecodeHourRecord(bytes.data() + at));
  return records;
}

bool SortedUnique(const std::vector<HourRecord>& records) {
  for (size_t i = 1; i < records.size(); ++i)
    if (records[i - 1].key >= records[i].key) return false;
  return true;
}

// The skip-then-add rule in file order, one record at a time.
base::TrafficCounter SumInFileOrder(const std::vector<HourRecord>& records, HourKey from,
                                    HourKey to) {
  base::TrafficCounter sum;
  bool adding = false;
  for (const HourRecord& r : records) {
    if (!adding && r.key >= from) adding = true;
    if (adding && r.key > to) break;
    if (adding) {
      sum.upload += r.counts.upload;
      sum.download += r.counts.download;
    }
  }
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Base() = fuzz::MakeScratch("statistics-file") / "base";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  const uint8_t flags = input.Byte();
  filters::Filter filter = filters::NewFilterTemplate("Traffic");
  filter.config.day_start_hour = input.Byte();
  filter.config.month_start_day = input.Byte();
  filter.config.year_start_month = input.Byte();
  filter.config.week_start_day = input.Byte();
  const HourKey now = RealKey(input.U32());
  const uint32_t raw_from = input.U32();
  const uint32_t raw_to = input.U32();
  const HourKey from = flags & 2 ? RealKey(raw_from) : raw_from;
  const HourKey to = flags & 2 ? RealKey(raw_to) : raw_to;
  const base::TrafficCounter counter{input.U32(), input.U32()};
  std::vector<uint8_t> file(input.Rest(), input.Rest() + input.RestSize());
  // Whole records after the given ones' bytes; a torn tail stays a torn tail.
  const size_t tail = file.size() % kHourRecordBytes;
  if (flags & 3) {
    std::vector<HourRecord> records = RecordsOf(file);
    if (flags & 2)
      for (HourRecord& r : records) r.key = RealKey(r.key);
    if (flags & 1) {
      std::stable_sort(records.begin(), records.end(),
                       [](const HourRecord& a, const HourRecord& b) { return a.key < b.key; });
      records.erase(
          std::unique(records.begin(), records.end(),
                      [](const HourRecord& a, const HourRecord& b) { return a.key == b.key; }),
          records.end());
    }
    std::vector<uint8_t> rebuilt(records.size() * kHourRecordBytes);
    for (size_t i = 0; i < records.size(); ++i)
      statistics::EncodeHourRecord(records[i], rebuilt.data() + i * kHourRecordBytes);
    rebuilt.insert(rebuilt.end(), file.end() - static_cast<std::ptrdiff_t>(tail), file.end());
    file = std::move(rebuilt);
  }
  const std::vector<HourRecord> records = RecordsOf(file);

  const fs::path& base = Base();
  fuzz::EmptyDirectory(base);
  const std::string path = statistics::StatisticsFilePath(base.string(), filter.config.name);
  Check(fuzz::WriteBytes(fuzz::NativePath(path), file.data(), file.size()));

  // The reader: whole records only, in file order.
  {
    statistics::HourRecordReader reader;
    Check(reader.Open(path));
    Check(reader.RecordCount() == static_cast<int64_t>(records.size()));
    HourRecord record;
    size_t n = 0;
    while (reader.Next(record)) {
      Check(n < records.size() && record == records[n]);
      ++n;
    }
    Check(n == records.size());
  }
  {
    const base::TrafficCounter sum = statistics::SumRangeInFile(path, from, to, now);
    const HourKey first = from == 0 ? now : from;
    const base::TrafficCounter expected = SumInFileOrder(records, first, to == 0 ? first : to);
    Check(sum.upload == expected.upload && sum.download == expected.download);
  }
  statistics::RecomputePeriodTotals(filter, base.string(), now);

  // A save of the running hour, or the close of it.
  base::GrowableArray<filters::Filter> list;
  filter.shared->hour_counter.Store(counter);
  list.Append(filter);
  statistics::ResetStatisticsKeys();
  const bool closing = flags & 4;
  Check(statistics::WriteHourRecord(list, base.string(), now, closing, now) == 0);
  const std::vector<uint8_t> after_bytes = fuzz::ReadBytes(fuzz::NativePath(path));
  const std::vector<HourRecord> after = RecordsOf(after_bytes);
  Check(fuzz::TreeOf(base) == std::set<std::string>{"Traffic.sts"});
  if (SortedUnique(records)) {
    Check(SortedUnique(after));
    std::map<HourKey, base::TrafficCounter> expected;
    for (const HourRecord& r : records) expected[r.key] = r.counts;
    expected[now] = counter;
    Check(after.size() == expected.size());
    for (const HourRecord& r : after) {
      const base::TrafficCounter& e = expected[r.key];
      Check(r.counts.upload == e.upload && r.counts.download == e.download);
    }
  } else {
    // Out of order: the record is stored once more at most, nothing is lost.
    Check(after.size() == records.size() || after.size() == records.size() + 1);
    Check(std::count_if(after.begin(), after.end(),
                        [&](const HourRecord& r) { return r.key == now; }) >= 1);
  }
  const HourKey earliest = statistics::EarliestKey();
  Check(earliest <= now && earliest != 0);
  Check(statistics::LatestKey() == now);

  // The Statistics page's table over what the save left.
  list[0].config.selected_statistics = 1;
  statistics::PeriodTable table;
  const int kind = (flags >> 3) % statistics::kPeriodKindCount;
  statistics::BuildPeriodTable(table, kind, list, base.string());
  Check(table.built);
  Check(table.shown_count >= 0 && static_cast<size_t>(table.shown_count) <= table.rows.size());
  for (int j = 1; j < table.shown_count; ++j) Check(table.rows[j - 1].end < table.rows[j].start);
  for (int j = 0; j < table.shown_count; ++j) Check(table.rows[j].start <= table.rows[j].end);
  if (SortedUnique(after)) {
    for (int j = 0; j < table.shown_count; ++j) {
      const statistics::PeriodRow& row = table.rows[j];
      const HourKey limit = std::min(row.end, now);
      uint64_t upload = 0, download = 0;
      for (const HourRecord& r : after) {
        if (r.key >= row.start && r.key <= limit) {
          upload += r.counts.upload;
          download += r.counts.download;
        }
      }
      Check(row.upload == upload && row.download == download);
    }
  }
  // Texts for the first and the last rows, as the page draws them.
  for (int j : {0, table.shown_count - 1})
    if (j >= 0) statistics::PeriodLabel(table.rows[j], kind, table.settings);
  statistics::ExportFileName(table, list);
  return 0;
}
