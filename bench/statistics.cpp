// Statistics files of ten years of hourly records (87,600 per Filter): recomputing a
// Filter's totals, building the period table, appending a save, and the save of 256
// Filters with and without closing the hour. Each is set against a floor that only
// reads the same bytes from the page cache. The Statistics page's own work on an
// hourly table of 16 Filters is set against that table's build.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/volume_format.h"
#include "filters/filter_matching.h"
#include "filters/filter_record.h"
#include "platform/platform.h"
#include "statistics/period_table.h"
#include "statistics/statistics_file.h"
#include "statistics/statistics_page_rules.h"

namespace {

using namespace statistics;
using Clock = std::chrono::steady_clock;

constexpr int kRecordCount = 87600;  // ten years of 365 days
const HourKey kFirstKey = MakeHourKey(15, 1, 1, 0);

struct Scenario {
  std::string directory;
  int filter_count = 0;
  base::GrowableArray<filters::Filter> filters;
  HourKey last_key = 0;  // of the generated records
  HourKey now = 0;       // the hour after them
  uint64_t file_upload = 0;
  uint64_t file_download = 0;
};

Scenario g_small;  // 16 Filters
Scenario g_large;  // 256 Filters

// Best time of each measure, in milliseconds per call.
struct Measure {
  const char* op;
  double ms = 0;
  double floor_ms = 0;
};
Measure g_floor_file{"read_file"};
Measure g_floor_ends{"read_ends"};
Measure g_floor_large{"read_files_256"};
Measure g_floor_large_ends{"read_ends_256"};
Measure g_recompute{"RecomputePeriodTotals"};
Measure g_table_daily{"BuildPeriodTable_daily_16"};
Measure g_table_hourly{"BuildPeriodTable_hourly_16"};
Measure g_fill_hourly{"FillPage_hourly_16"};
Measure g_append{"WriteHourRecord_append_16"};
Measure g_save{"SaveStatistics_256"};
Measure g_save_closing{"SaveStatistics_closing_256"};

void Keep(Measure& m, Clock::duration elapsed, int calls) {
  double ms = std::chrono::duration<double, std::milli>(elapsed).count() / calls;
  if (m.ms == 0 || ms < m.ms) m.ms = ms;
}

void Fail(const char* what) {
  std::fprintf(stderr, "statistics benchmark: %s\n", what);
  std::abort();
}

void Make(Scenario& s, const std::string& name, int filter_count) {
  s.directory =
      (std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(s.directory);
  s.filter_count = filter_count;

  std::vector<uint8_t> bytes(static_cast<size_t>(kRecordCount) * kHourRecordBytes);
  HourKey key = kFirstKey;
  for (int i = 0; i < kRecordCount; ++i) {
    HourRecord record{key, {static_cast<uint64_t>(i % 977) * 1000, static_cast<uint64_t>(i % 541)}};
    EncodeHourRecord(record, bytes.data() + static_cast<size_t>(i) * kHourRecordBytes);
    s.file_upload += record.counts.upload;
    s.file_download += record.counts.download;
    s.last_key = key;
    key = AddToKey(key, 0, 0, 0, 1);
  }
  s.now = key;
  for (int f = 0; f < filter_count; ++f) {
    char filter_name[16];
    std::snprintf(filter_name, sizeof(filter_name), "F%03d", f);
    filters::Filter filter = filters::NewFilterTemplate(filter_name);
    filter.config.selected_statistics = 1;
    filter.config.day_start_hour = 6;
    filter.config.month_start_day = 15;
    s.filters.Append(filter);
    platform::File file = platform::File::Create(StatisticsFilePath(s.directory, filter_name));
    if (file.Write(bytes.data(), static_cast<int64_t>(bytes.size())) !=
        static_cast<int64_t>(bytes.size()))
      Fail("cannot write the statistics files");
  }
}

// Makes s's Filters the live Filter list.
void Activate(Scenario& s) {
  filters::LiveFilters() = s.filters;
  ResetStatisticsKeys();
}

// The floor: each file opened, read whole in the blocks the engine reads, closed.
void ReadFiles(const Scenario& s) {
  static uint8_t block[65520];
  for (const filters::Filter& filter : s.filters) {
    platform::File file =
        platform::File::OpenRead(StatisticsFilePath(s.directory, filter.config.name));
    while (file.Read(block, sizeof(block)) > 0) benchmark::DoNotOptimize(block);
  }
}

// The floor of a save: each file opened and its first and last records read.
void ReadEnds(const Scenario& s) {
  uint8_t record[2 * kHourRecordBytes];
  for (const filters::Filter& filter : s.filters) {
    platform::File file =
        platform::File::OpenRead(StatisticsFilePath(s.directory, filter.config.name));
    int64_t size = file.Size();
    if (file.Read(record, kHourRecordBytes) != kHourRecordBytes ||
        !file.Seek(size - kHourRecordBytes) ||
        file.Read(record + kHourRecordBytes, kHourRecordBytes) != kHourRecordBytes)
      Fail("cannot read a statistics file");
    benchmark::DoNotOptimize(record);
  }
}

template <typename Body>
void Timed(benchmark::State& state, Measure& m, int calls, Body body) {
  for (auto _ : state) {
    auto start = Clock::now();
    body();
    auto elapsed = Clock::now() - start;
    Keep(m, elapsed, calls);
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
  }
  state.counters["ms_per_call"] = m.ms;
}

void BM_ReadFiles(benchmark::State& state) {
  Activate(g_small);
  Timed(state, g_floor_file, g_small.filter_count, [] { ReadFiles(g_small); });
}

void BM_ReadEnds(benchmark::State& state) {
  Activate(g_small);
  Timed(state, g_floor_ends, 1, [] { ReadEnds(g_small); });
}

void BM_Recompute(benchmark::State& state) {
  Activate(g_small);
  Timed(state, g_recompute, g_small.filter_count, [] {
    for (filters::Filter& filter : filters::LiveFilters())
      RecomputePeriodTotals(filter, g_small.directory, g_small.now);
  });
  const filters::Filter& filter = filters::LiveFilters()[0];
  if (filter.period_totals[kTotalSlot] !=
      base::TrafficCounter{g_small.file_upload, g_small.file_download})
    Fail("the all-time total is not the sum of the file");
}

void BuildTable(benchmark::State& state, int kind, Measure& m) {
  Activate(g_small);
  PeriodTable table;
  Timed(state, m, 1, [&] {
    BuildPeriodTable(table, kind, filters::LiveFilters(), g_small.directory, kFirstKey,
                     g_small.last_key);
  });
  uint64_t upload = 0, download = 0;
  for (int i = 0; i < table.shown_count; ++i) {
    upload += table.rows[i].upload;
    download += table.rows[i].download;
  }
  if (upload != g_small.file_upload * g_small.filter_count ||
      download != g_small.file_download * g_small.filter_count)
    Fail("the period table does not hold every record");
}

void BM_TableDaily(benchmark::State& state) {
  BuildTable(state, kDaily, g_table_daily);
}

void BM_TableHourly(benchmark::State& state) {
  BuildTable(state, kHourly, g_table_hourly);
}

// What the Statistics page does with a built table: its list control is told only
// the number of rows (they are drawn from the table), so its own work is the
// totals of every row (none selected) and the texts of the rows a page of the list
// shows; a row's texts are made only when it is drawn. The list box's count and
// paint are measured under Wine (tools/run-benchmarks).
void BM_FillPageHourly(benchmark::State& state) {
  Activate(g_small);
  PeriodTable table;
  BuildPeriodTable(table, kHourly, filters::LiveFilters(), g_small.directory, kFirstKey,
                   g_small.last_key);
  if (table.shown_count != kRecordCount) Fail("the hourly table lacks rows");
  constexpr int kShownRows = 30;
  const platform::NumberFormat format;
  Timed(state, g_fill_hourly, 1, [&] {
    const SelectedTotals totals = SumSelectedRows(table, {});
    benchmark::DoNotOptimize(totals);
    const VolumeTexts sums =
        StatisticsVolumeTexts(totals.download, totals.upload, base::kUnitAdaptive, format);
    benchmark::DoNotOptimize(sums);
    for (int row = table.shown_count - kShownRows; row < table.shown_count; ++row) {
      const PeriodRow& shown = table.rows[static_cast<size_t>(row)];
      std::string label = PeriodLabel(shown, table.kind, table.settings);
      VolumeTexts texts =
          StatisticsVolumeTexts(shown.download, shown.upload, base::kUnitAdaptive, format);
      benchmark::DoNotOptimize(label);
      benchmark::DoNotOptimize(texts);
    }
    if (totals.download != g_small.file_download * g_small.filter_count)
      Fail("the totals do not hold every row");
  });
}

// Runs last on the small files: each call appends one hour to every file.
void BM_Append(benchmark::State& state) {
  Activate(g_small);
  HourKey key = g_small.now;
  Timed(state, g_append, 1, [&] {
    if (WriteHourRecord(filters::LiveFilters(), g_small.directory, key, false, key) != 0)
      Fail("an append failed");
    key = AddToKey(key, 0, 0, 0, 1);
  });
}

void BM_ReadFilesLarge(benchmark::State& state) {
  Activate(g_large);
  Timed(state, g_floor_large, 1, [] { ReadFiles(g_large); });
}

void BM_ReadEndsLarge(benchmark::State& state) {
  Activate(g_large);
  Timed(state, g_floor_large_ends, 1, [] { ReadEnds(g_large); });
}

// The save that the main window makes every 600 seconds: the running hour's record
// rewritten in every file.
void BM_Save(benchmark::State& state) {
  Activate(g_large);
  SaveStatistics(filters::LiveFilters(), g_large.directory,
                 g_large.now);  // the running hour's first record
  Timed(state, g_save, 1, [] {
    if (SaveStatistics(filters::LiveFilters(), g_large.directory, g_large.now) != 0)
      Fail("a save failed");
  });
}

// The first save of a new hour: the finished hour is closed and every Filter's
// totals are recomputed from its file.
void BM_SaveClosing(benchmark::State& state) {
  Activate(g_large);
  HourKey hour = g_large.now;
  SaveStatistics(filters::LiveFilters(), g_large.directory, hour);
  Timed(state, g_save_closing, 1, [&] {
    hour = AddToKey(hour, 0, 0, 0, 1);
    if (SaveStatistics(filters::LiveFilters(), g_large.directory, hour) != 0)
      Fail("a closing save failed");
  });
}

void Print(const Measure& m, const Measure& floor) {
  std::printf("statistics op=%s ms=%.4f floor_ms=%.4f ratio=%.2f\n", m.op, m.ms, floor.ms,
              floor.ms > 0 ? m.ms / floor.ms : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  Make(g_small, "flowtab-bench-16", 16);
  Make(g_large, "flowtab-bench-256", 256);

  auto add = [](const char* name, void (*body)(benchmark::State&), int iterations) {
    benchmark::RegisterBenchmark(name, body)
        ->UseManualTime()
        ->Iterations(iterations)
        ->Unit(benchmark::kMillisecond);
  };
  add("read_files/filters:16", BM_ReadFiles, 30);
  add("read_ends/filters:16", BM_ReadEnds, 200);
  add("recompute/filters:16", BM_Recompute, 30);
  add("period_table_daily/filters:16", BM_TableDaily, 20);
  add("period_table_hourly/filters:16", BM_TableHourly, 20);
  add("fill_page_hourly/filters:16", BM_FillPageHourly, 20);
  add("append/filters:16", BM_Append, 200);
  add("read_files/filters:256", BM_ReadFilesLarge, 5);
  add("read_ends/filters:256", BM_ReadEndsLarge, 20);
  add("save/filters:256", BM_Save, 20);
  add("save_closing/filters:256", BM_SaveClosing, 5);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  filters::ResetFilterEngine();
  std::filesystem::remove_all(g_small.directory);
  std::filesystem::remove_all(g_large.directory);

  std::printf("statistics records_per_file=%d filters=16,256\n", kRecordCount);
  if (g_recompute.ms > 0) Print(g_recompute, g_floor_file);
  Measure daily_floor{"", g_floor_file.ms * g_small.filter_count};
  if (g_table_daily.ms > 0) Print(g_table_daily, daily_floor);
  if (g_table_hourly.ms > 0) Print(g_table_hourly, daily_floor);
  if (g_fill_hourly.ms > 0) Print(g_fill_hourly, g_table_hourly);
  if (g_append.ms > 0) Print(g_append, g_floor_ends);
  if (g_save.ms > 0) Print(g_save, g_floor_large_ends);
  if (g_save_closing.ms > 0) Print(g_save_closing, g_floor_large);
  return 0;
}
