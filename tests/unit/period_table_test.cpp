/*
 * Checks how hour records on disk become a table of hours, days, weeks, months or years. Most
 * tests fill a list of filters, write encoded records into a temporary directory under each
 * filter's name, build the table for a range of keys and compare the rows it shows. A randomised
 * test checks the rows against a separate, simpler sum, and another goes through the save cycle
 * instead of writing files itself. The last tests turn finished rows into labels and export file
 * names, which depend on the process locale, so their fixture sets it and puts it back.
 */
#include "statistics/period_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "filters/filter_matching.h"
#include "platform/platform.h"
#include "statistics/statistics_file.h"
#include "unit/temp_directory.h"

namespace {

using statistics::AddToKey;
using statistics::HourKey;
using statistics::HourRecord;
using statistics::MakeHourKey;
using statistics::PeriodEnd;
using statistics::PeriodRow;
using statistics::PeriodSettings;
using statistics::PeriodStart;
using statistics::PeriodTable;

using FilterList = base::GrowableArray<filters::Filter>;

// MakeHourKey counts years from 2000, so 2004 goes in as 4. Nothing here checks the fields, so an
// impossible day passes through as given.
constexpr HourKey Key(int year, int month, int day, int hour) {
  return MakeHourKey(year - 2000, month, day, hour);
}

// Lays the records end to end at a fixed size, in the order given and without sorting or checking
// them. That lets a test write repeated or impossible hours just as a damaged file would hold
// them.
void WriteRecords(const std::string& path, const std::vector<HourRecord>& records) {
  std::vector<uint8_t> bytes(records.size() * statistics::kHourRecordBytes);
  for (size_t i = 0; i < records.size(); ++i)
    statistics::EncodeHourRecord(records[i], bytes.data() + i * statistics::kHourRecordBytes);
  platform::File file = platform::File::Create(path);
  // A failed ASSERT returns from this helper only. The calling test carries on, so a failed write
  // is reported here and usually again as wrong rows later.
  ASSERT_TRUE(file.IsOpen());
  ASSERT_EQ(file.Write(bytes.data(), static_cast<int64_t>(bytes.size())),
            static_cast<int64_t>(bytes.size()));
}

// The period settings live in each filter, so a test that leaves them out gets the defaults of
// PeriodSettings.
filters::Filter MakeFilter(const std::string& name, bool selected,
                           const PeriodSettings& settings = {}) {
  filters::Filter filter = filters::NewFilterTemplate(name);
  filter.config.selected_statistics = selected ? 1 : 0;
  filter.config.day_start_hour = settings.day_start_hour;
  filter.config.month_start_day = settings.month_start_day;
  filter.config.year_start_month = settings.year_start_month;
  filter.config.week_start_day = settings.week_start_day;
  return filter;
}

}  // namespace

namespace statistics {
// GoogleTest finds PrintTo by argument-dependent lookup, so it must stand in the namespace of
// PeriodRow and not in the unnamed one. Keys are printed in hex, and std::dec switches back before
// the counts.
void PrintTo(const PeriodRow& row, std::ostream* out) {
  *out << std::hex << "{" << row.start << "-" << row.end << std::dec << " up " << row.upload
       << " down " << row.download << "}";
}
}  // namespace statistics

namespace {

// The end comes from the start and the kind alone, so start must already be the beginning of a
// period. It is the key of the last hour inside the period, not of the first hour after it.
PeriodRow Row(HourKey start, int kind, uint64_t upload, uint64_t download) {
  return PeriodRow{start, PeriodEnd(start, kind), upload, download};
}

class PeriodTableTest : public ::testing::Test {
 protected:
  std::string PathOf(const std::string& name) {
    return statistics::StatisticsFilePath(dir_.Path(), name);
  }
  // Fills the same table_ each time, so a test that builds twice also checks that nothing of the
  // former table remains.
  void Build(int kind, HourKey earliest, HourKey latest) {
    statistics::BuildPeriodTable(table_, kind, filters_, dir_.Path(), earliest, latest);
  }
  // Only the first shown_count rows belong to the result; anything behind them in rows is not
  // compared.
  std::vector<PeriodRow> Shown() const {
    return std::vector<PeriodRow>(table_.rows.begin(), table_.rows.begin() + table_.shown_count);
  }

  testing_support::TempDirectory dir_;
  FilterList filters_;
  PeriodTable table_;
};

TEST_F(PeriodTableTest, FirstSaveGivesOneHourlyRow) {
  const HourKey now = Key(2004, 1, 1, 10);
  filters_.Append(MakeFilter("LAN", true));
  WriteRecords(PathOf("LAN"), {{now, {5, 7}}});
  Build(statistics::kHourly, now, now);
  ASSERT_TRUE(table_.built);
  EXPECT_EQ(Shown(), (std::vector<PeriodRow>{Row(now, statistics::kHourly, 5, 7)}));
  // Both ends of export_range are row indexes and both are included, so one row gives 0 to 0.
  EXPECT_EQ(table_.export_range.first, 0);
  EXPECT_EQ(table_.export_range.last, 0);
}

// Files that start at different hours share rows from the earliest period on; an
// hour without records between others is a row of zeros, and a Filter's rows end
// with its file.
TEST_F(PeriodTableTest, FiltersShareAlignedRowsWithZeroGaps) {
  filters_.Append(MakeFilter("A", true));
  filters_.Append(MakeFilter("Hidden", false));
  filters_.Append(MakeFilter("B", true));
  // A selected filter without a file must neither fail the build nor add rows.
  filters_.Append(MakeFilter("NoFile", true));
  WriteRecords(PathOf("A"), {{Key(2004, 1, 1, 10), {1, 2}}, {Key(2004, 1, 1, 12), {3, 4}}});
  WriteRecords(PathOf("Hidden"), {{Key(2004, 1, 1, 9), {100, 100}}});
  WriteRecords(PathOf("B"), {{Key(2004, 1, 1, 8), {10, 20}}});

  // The latest hour is 13:00, yet the last row expected is 12:00, because no selected file goes
  // further. The 100s of the unselected filter would show in the 9:00 row if they were counted.
  Build(statistics::kHourly, Key(2004, 1, 1, 8), Key(2004, 1, 1, 13));
  const int h = statistics::kHourly;
  EXPECT_EQ(Shown(), (std::vector<PeriodRow>{
                         Row(Key(2004, 1, 1, 8), h, 10, 20), Row(Key(2004, 1, 1, 9), h, 0, 0),
                         Row(Key(2004, 1, 1, 10), h, 1, 2), Row(Key(2004, 1, 1, 11), h, 0, 0),
                         Row(Key(2004, 1, 1, 12), h, 3, 4)}));

  // Daily with the first selected Filter's day start at 11: the 10:00 record
  // belongs to the day before.
  filters_[0].config.day_start_hour = 11;
  // With days starting at 11:00, the records of 8:00 and 10:00 both fall into the day from
  // December 31, 11:00: 10 + 1 = 11 up and 20 + 2 = 22 down. The 12:00 record opens the next day.
  // B still has the default day start, so this also shows whose settings win.
  Build(statistics::kDaily, Key(2004, 1, 1, 8), Key(2004, 1, 1, 13));
  EXPECT_EQ(table_.settings.day_start_hour, 11);
  const int d = statistics::kDaily;
  EXPECT_EQ(Shown(), (std::vector<PeriodRow>{Row(Key(2003, 12, 31, 11), d, 11, 22),
                                             Row(Key(2004, 1, 1, 11), d, 3, 4)}));
}

// A damaged file may hold an hour twice or an impossible date between hours: the
// repeated hour adds into its row, the impossible one into none.
TEST_F(PeriodTableTest, RepeatedAndImpossibleHoursOfADamagedFile) {
  filters_.Append(MakeFilter("A", true));
  filters_.Append(MakeFilter("B", true));
  // January 32 sorts after January 31, 23:00 and before February 1, so the bad key sits in order
  // in the file. The 23:00 row gets 2 + 4 from this file and 16 from the other, 22 in all, and the
  // 100 appears nowhere.
  WriteRecords(PathOf("A"), {{Key(2004, 1, 31, 22), {1, 1}},
                             {Key(2004, 1, 31, 23), {2, 2}},
                             {Key(2004, 1, 31, 23), {4, 4}},
                             {MakeHourKey(4, 1, 32, 0), {100, 100}},
                             {Key(2004, 2, 1, 0), {8, 8}}});
  WriteRecords(PathOf("B"), {{Key(2004, 1, 31, 23), {16, 16}}});
  Build(statistics::kHourly, Key(2004, 1, 31, 22), Key(2004, 2, 1, 0));
  const int h = statistics::kHourly;
  EXPECT_EQ(Shown(), (std::vector<PeriodRow>{Row(Key(2004, 1, 31, 22), h, 1, 1),
                                             Row(Key(2004, 1, 31, 23), h, 22, 22),
                                             Row(Key(2004, 2, 1, 0), h, 8, 8)}));
}

TEST_F(PeriodTableTest, RecordsAfterTheLatestHourAreLeftOut) {
  filters_.Append(MakeFilter("A", true));
  WriteRecords(PathOf("A"), {{Key(2004, 1, 1, 10), {1, 1}},
                             {Key(2004, 1, 1, 11), {2, 2}},
                             {Key(2004, 1, 1, 12), {4, 4}}});
  // The cut is made by the hour and not by the period: 12:00 lies in the same day as the latest
  // hour, 11:00, but the day's sum is 1 + 2 = 3 and not 7.
  Build(statistics::kDaily, Key(2004, 1, 1, 10), Key(2004, 1, 1, 11));
  EXPECT_EQ(Shown(), (std::vector<PeriodRow>{Row(Key(2004, 1, 1, 0), statistics::kDaily, 3, 3)}));
}

TEST_F(PeriodTableTest, NoTableForAnUnknownKindAndNoRowsWithoutSelection) {
  filters_.Append(MakeFilter("A", false));
  WriteRecords(PathOf("A"), {{Key(2004, 1, 1, 10), {1, 1}}});
  // The kinds run from 0 to 4, so these are the nearest values outside on either side.
  for (int kind : {-1, 5}) {
    Build(kind, Key(2004, 1, 1, 10), Key(2004, 1, 1, 10));
    EXPECT_FALSE(table_.built) << kind;
    EXPECT_EQ(table_.shown_count, 0);
  }
  Build(statistics::kHourly, Key(2004, 1, 1, 10), Key(2004, 1, 1, 10));
  EXPECT_TRUE(table_.built);
  EXPECT_EQ(table_.shown_count, 0);
  // With last at -1 and both ends included, the range holds no row. The table still counts as
  // built, unlike one of an unknown kind.
  EXPECT_EQ(table_.export_range.last, -1);
  // Before any save there are no keys and no rows.
  filters_[0].config.selected_statistics = 1;
  // The filter is selected now and its file holds a record, but keys of 0 mean that nothing was
  // saved, and they decide.
  Build(statistics::kHourly, 0, 0);
  EXPECT_TRUE(table_.built);
  EXPECT_EQ(table_.shown_count, 0);
}

// The rows against a plain sum: each record found by search among the periods from
// the one holding earliest through latest, for every kind and for settings whose
// months start on days some months lack.
TEST_F(PeriodTableTest, RowsMatchRecordsSummedPeriodByPeriod) {
  const PeriodSettings settings_cases[] = {
      {0, 1, 1, 0}, {6, 15, 4, 3}, {23, 31, 12, 6}, {1, 29, 2, 5}};
  // Hours between records for each kind: dense for hours, sparse for years.
  const int max_gap[] = {3, 30, 200, 700, 5000};
  // The fixed seed repeats the same files in every run, so a failure can be reproduced. The values
  // are taken with % because the standard fixes the generator's sequence but not the results of
  // its distributions.
  std::mt19937 random(20040101);
  for (const PeriodSettings& settings : settings_cases) {
    for (int kind = 0; kind < statistics::kPeriodKindCount; ++kind) {
      SCOPED_TRACE(testing::Message()
                   << "kind " << kind << " day start " << int(settings.day_start_hour)
                   << " month start " << int(settings.month_start_day));
      filters_.Clear();
      filters_.Append(MakeFilter("F0", true, settings));
      filters_.Append(MakeFilter("F1", false));
      filters_.Append(MakeFilter("F2", true, PeriodSettings{9, 9, 9, 1}));  // not the table's

      std::vector<std::vector<HourRecord>> files(3);
      HourKey earliest = 0;
      for (size_t f = 0; f < files.size(); ++f) {
        // Each file starts up to twice the largest gap after the same hour, so the files seldom
        // begin together; for hours that is 0 to 5 hours later.
        HourKey key = AddToKey(Key(2003, 11, 27, 5), 0, 0, 0,
                               static_cast<int>(random() % (2 * max_gap[kind])));
        int count = 20 + static_cast<int>(random() % 60);
        for (int i = 0; i < count; ++i) {
          files[f].push_back({key, {random() % 1000, random() % 100000}});
          // The step is at least one hour, so keys rise strictly and no hour is repeated within a
          // file.
          key = AddToKey(key, 0, 0, 0, 1 + static_cast<int>(random() % max_gap[kind]));
        }
        // F1 counts here although it is not selected. The table may therefore have to begin with
        // rows of zeros, before the first record of either selected filter.
        if (earliest == 0 || files[f].front().key < earliest) earliest = files[f].front().key;
        WriteRecords(PathOf("F" + std::to_string(f)), files[f]);
      }
      // Cut somewhere inside the files so that a Filter may end before or after the
      // latest hour.
      const HourKey latest = files[2][files[2].size() / 2].key;

      std::vector<PeriodRow> periods;
      std::vector<HourKey> starts;
      // Lists the periods without a gap: each starts one hour after the last hour of the one
      // before. The loop takes in the period that holds latest, even when it ends later.
      for (HourKey start = PeriodStart(earliest, kind, settings); start <= latest;
           start = AddToKey(PeriodEnd(start, kind), 0, 0, 0, 1)) {
        starts.push_back(start);
        periods.push_back(Row(start, kind, 0, 0));
      }
      size_t shown = 0;
      for (size_t f : {size_t{0}, size_t{2}}) {
        // The number of rows this filter needs, up to and including the period of its last record
        // that counts.
        size_t reached = 0;
        for (const HourRecord& record : files[f]) {
          if (record.key > latest) {
            reached = periods.size();  // the file goes on: every period is listed
            break;
          }
          // upper_bound finds the first start after the key, and the period before it holds the
          // key. With starts at 8, 9 and 10, a key of 9 gives 2 - 1 = 1. No key comes before the
          // first start, since that is the start of the period holding the earliest key, so the
          // index cannot go below zero.
          size_t index =
              std::upper_bound(starts.begin(), starts.end(), record.key) - starts.begin() - 1;
          ASSERT_LE(record.key, periods[index].end);
          periods[index].upload += record.counts.upload;
          periods[index].download += record.counts.download;
          reached = index + 1;
        }
        // The table is as long as its longest filter needs; periods after that are cut off below,
        // even if they start before latest.
        shown = std::max(shown, reached);
      }
      periods.resize(shown);

      Build(kind, earliest, latest);
      ASSERT_TRUE(table_.built);
      EXPECT_EQ(table_.settings, settings);
      EXPECT_EQ(Shown(), periods);
    }
  }
}

// Through the keys of the save cycle.
TEST(PeriodTableSaveCycleTest, TableOfTheSavedHours) {
  testing_support::TempDirectory dir;
  // The live filters and the statistics keys are shared by the whole process, so they are reset
  // before the test and again at its end to keep it apart from others.
  filters::ResetFilterEngine();
  statistics::ResetStatisticsKeys();
  filters::LiveFilters().Append(MakeFilter("LAN", true));
  filters::LiveFilters()[0].shared->hour_counter.AddUpload(300);
  statistics::SaveStatistics(filters::LiveFilters(), dir.Path(), Key(2004, 1, 1, 10));
  filters::LiveFilters()[0].shared->hour_counter.AddDownload(40);
  // The 40 counted after the first save must land in the row of 10:00, the hour of that save. The
  // row of 12:00 starts at zero.
  statistics::SaveStatistics(filters::LiveFilters(), dir.Path(), Key(2004, 1, 1, 12));

  PeriodTable table;
  // No keys are passed here, so the range has to come from the two saves above.
  statistics::BuildPeriodTable(table, statistics::kHourly, filters::LiveFilters(), dir.Path());
  const int h = statistics::kHourly;
  EXPECT_EQ(std::vector<PeriodRow>(table.rows.begin(), table.rows.begin() + table.shown_count),
            (std::vector<PeriodRow>{Row(Key(2004, 1, 1, 10), h, 300, 40),
                                    Row(Key(2004, 1, 1, 11), h, 0, 0),
                                    Row(Key(2004, 1, 1, 12), h, 0, 0)}));

  filters::ResetFilterEngine();
  statistics::ResetStatisticsKeys();
}

// Labels in the "C" locale, whose date is month/day/year.
class PeriodLabelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A null locale only asks for the current one. The returned text may be overwritten by the
    // next setlocale call, so it is copied into saved_ before the locale changes.
    const char* current = std::setlocale(LC_ALL, nullptr);
    saved_ = current ? current : "C";
    std::setlocale(LC_ALL, "C");
  }
  void TearDown() override { std::setlocale(LC_ALL, saved_.c_str()); }
  std::string saved_;
};

TEST_F(PeriodLabelTest, EachKindInTheLocale) {
  using statistics::PeriodLabel;
  struct Case {
    int kind;
    HourKey start;
    PeriodSettings settings;
    const char* label;
  };
  // The settings decide between a name and a range: a month from day 1 is "January 2004", one from
  // day 15 shows both dates. Kind 5 does not exist and gives an empty label.
  const Case cases[] = {
      {statistics::kHourly, Key(2004, 1, 1, 6), {}, "01/01/04   06:00 - 06:59"},
      // Only the start date, even when the day runs into the next one.
      {statistics::kDaily, Key(2004, 1, 1, 6), {6, 1, 1, 0}, "01/01/04"},
      {statistics::kWeekly, Key(2003, 12, 29, 0), {}, "12/29/03 - 01/04/04"},
      {statistics::kMonthly, Key(2004, 1, 1, 0), {}, "January 2004"},
      {statistics::kMonthly, Key(2003, 12, 15, 0), {0, 15, 1, 0}, "12/15/03 - 01/14/04"},
      // A month starting on day 31 of April is shown as such.
      {statistics::kMonthly, Key(2004, 4, 31, 0), {0, 31, 1, 0}, "04/31/04 - 05/30/04"},
      {statistics::kYearly, Key(2004, 1, 1, 0), {}, "2004"},
      {statistics::kYearly, Key(2003, 4, 1, 0), {0, 1, 4, 0}, "04/01/03 - 03/31/04"},
      {5, Key(2004, 1, 1, 0), {}, ""},
  };
  for (const Case& c : cases) {
    PeriodRow row{c.start, PeriodEnd(c.start, c.kind), 0, 0};
    EXPECT_EQ(PeriodLabel(row, c.kind, c.settings), c.label) << c.kind;
  }
  // A key no date could have (only a damaged file holds one) still gets a text.
  PeriodRow damaged{MakeHourKey(4, 0, 40, 30), MakeHourKey(4, 0, 40, 30), 0, 0};
  // The fields are printed as they stand, as day.month.year and hour, with no attempt to correct
  // them.
  EXPECT_EQ(PeriodLabel(damaged, statistics::kDaily, {}), "40.00.2004 30:00");
}

TEST_F(PeriodLabelTest, ExportFileNameJoinsSelectedNamesAndTheRange) {
  testing_support::TempDirectory dir;
  FilterList filters;
  filters.Append(MakeFilter("LAN", true, {6, 1, 1, 0}));
  filters.Append(MakeFilter("Other", false));
  filters.Append(MakeFilter("Internet", true));
  for (const char* name : {"LAN", "Internet"})
    WriteRecords(statistics::StatisticsFilePath(dir.Path(), name),
                 {{Key(2004, 1, 1, 7), {1, 1}}, {Key(2004, 1, 2, 9), {1, 1}}});
  PeriodTable table;
  statistics::BuildPeriodTable(table, statistics::kDaily, filters, dir.Path(), Key(2004, 1, 1, 7),
                               Key(2004, 1, 2, 9));
  ASSERT_EQ(table.shown_count, 2);
  // LAN is the first selected filter, so its day start of 6:00 shapes both rows. The second day
  // begins on January 2 at 6:00 and ends on January 3 at 5:59, which closes the range.
  EXPECT_EQ(statistics::ExportFileName(table, filters),
            "LAN+Internet 01/01/04 06h00m  -  01/03/04 05h59m");

  // One hourly row: its start alone.
  statistics::BuildPeriodTable(table, statistics::kHourly, filters, dir.Path(), Key(2004, 1, 1, 7),
                               Key(2004, 1, 2, 9));
  // Hourly rows begin at the earliest key, 7:00, so row 1 is 8:00.
  table.export_range = {1, 1};
  EXPECT_EQ(statistics::ExportFileName(table, filters), "LAN+Internet 01/01/04 08h00m");

  // Names stop before the one that would pass 259 characters.
  filters[1].config.selected_statistics = 1;
  // "LAN+" and 255 characters come to exactly 259, and the name is already left out. Internet
  // would still fit, but joining stops at the first name that does not.
  filters[1].config.name = std::string(255, 'x');
  EXPECT_EQ(statistics::ExportFileName(table, filters), "LAN 01/01/04 08h00m");
  // Now the first name is too long by itself, so none is used and the text begins with the date,
  // without a leading space.
  filters[0].config.name = std::string(259, 'y');
  EXPECT_EQ(statistics::ExportFileName(table, filters), "01/01/04 08h00m");

  // A range outside the shown rows, or no table: the names only.
  filters[0].config.name = "LAN";
  // The last index is included in the range, so shown_count is already one row too far.
  table.export_range = {0, table.shown_count};
  EXPECT_EQ(statistics::ExportFileName(table, filters), "LAN");
  statistics::BuildPeriodTable(table, 7, filters, dir.Path(), 1, 1);
  EXPECT_EQ(statistics::ExportFileName(table, filters), "LAN");
}

}  // namespace
