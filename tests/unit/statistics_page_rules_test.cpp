#include "statistics/statistics_page_rules.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/program_texts.h"
#include "base/string_table.h"
#include "base/volume_format.h"

namespace {

using statistics::PeriodRow;
using statistics::PeriodTable;

constexpr uint64_t kMB = uint64_t{1} << 20;

// Ten shown rows, row i holding i MB down and i KB up, and two more rows made room
// for that hold no data.
PeriodTable TenRows() {
  PeriodTable table;
  table.built = true;
  for (int i = 0; i < 12; ++i) {
    PeriodRow row;
    row.start = statistics::MakeHourKey(4, 1, i + 1, 0);
    row.end = statistics::MakeHourKey(4, 1, i + 1, 23);
    row.download = i < 10 ? i * kMB : 999 * kMB;
    row.upload = i < 10 ? i * 1024u : 999 * kMB;
    table.rows.push_back(row);
  }
  table.shown_count = 10;
  return table;
}

TEST(StatisticsPageRulesTest, TotalsOfTheSelectedRowsAndTheRangeExportWrites) {
  struct Case {
    const char* name;
    bool built;
    std::vector<int> selected;
    uint64_t download;
    uint64_t upload;
    int first;
    int last;
  };
  const Case cases[] = {
      // Three of ten: the totals add those three, the export spans 2 to 7.
      {"rows 2, 5, 7", true, {2, 5, 7}, 14 * kMB, 14 * 1024, 2, 7},
      {"in any order", true, {7, 2, 5}, 14 * kMB, 14 * 1024, 2, 7},
      {"one row", true, {4}, 4 * kMB, 4 * 1024, 4, 4},
      // Nothing selected: every shown row, and none of the rows beyond them.
      {"none", true, {}, 45 * kMB, 45 * 1024, 0, 9},
      // A row the list no longer shows counts for nothing.
      {"beyond the shown rows", true, {3, 10, 11, -1}, 3 * kMB, 3 * 1024, 3, 3},
      {"only beyond", true, {10}, 45 * kMB, 45 * 1024, 0, 9},
      // No table: zero volumes and nothing to export.
      {"no table", false, {2}, 0, 0, 0, -1},
  };
  for (const Case& c : cases) {
    PeriodTable table = TenRows();
    table.built = c.built;
    statistics::SelectedTotals totals = statistics::SumSelectedRows(table, c.selected);
    EXPECT_EQ(totals.download, c.download) << c.name;
    EXPECT_EQ(totals.upload, c.upload) << c.name;
    EXPECT_EQ(totals.range.first, c.first) << c.name;
    EXPECT_EQ(totals.range.last, c.last) << c.name;
  }
}

TEST(StatisticsPageRulesTest, EmptyTableHasZeroTotalsAndNoExportRange) {
  PeriodTable table;
  table.built = true;
  statistics::SelectedTotals totals = statistics::SumSelectedRows(table, {});
  EXPECT_EQ(totals.download, 0u);
  EXPECT_EQ(totals.upload, 0u);
  EXPECT_GT(totals.range.first, totals.range.last);
}

class StatisticsVolumeTextTest : public ::testing::Test {
 protected:
  void SetUp() override { base::Strings().RegisterTables(0, app::ProgramTextTable(), nullptr); }
};

TEST_F(StatisticsVolumeTextTest, UnitNameOnlyWhereTheUnitIsAdaptive) {
  const platform::NumberFormat point = {",", ".", ",", 3, true};
  const platform::NumberFormat comma = {";", ",", ".", 3, true};
  struct Case {
    uint64_t value;
    int unit;
    const char* point;
    const char* comma;
  };
  const Case cases[] = {
      {1536 * 1024, base::kUnitMegabytes, "1.5", "1,5"},
      {0, base::kUnitMegabytes, "0.0", "0,0"},
      {uint64_t{3} << 30, base::kUnitMegabytes, "3,072.0", "3.072,0"},
      {1234567, base::kUnitBytes, "1,234,567", "1.234.567"},
      {1536, base::kUnitKilobytes, "1.5", "1,5"},
      {uint64_t{5} << 30, base::kUnitGigabytes, "5.0", "5,0"},
      {1536 * 1024, base::kUnitAdaptive, "1.5 MB", "1,5 MB"},
      {500, base::kUnitAdaptive, "0.5 KB", "0,5 KB"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(statistics::StatisticsVolumeText(c.value, c.unit, point), c.point)
        << c.value << " unit " << c.unit;
    EXPECT_EQ(statistics::StatisticsVolumeText(c.value, c.unit, comma), c.comma)
        << c.value << " unit " << c.unit;
  }
  statistics::VolumeTexts row =
      statistics::StatisticsVolumeTexts(3 * kMB, kMB / 2, base::kUnitMegabytes, point);
  EXPECT_EQ(row.download, "3.0");
  EXPECT_EQ(row.upload, "0.5");
  EXPECT_EQ(row.sum, "3.5");
}

TEST(StatisticsPageRulesTest, ColumnsShareThePlaceholderLessTheScrollBar) {
  struct Case {
    int width;
    int scroll_bar;
    int period;
    int volume;
  };
  const Case cases[] = {
      {459, 17, 146, 98},  // (459 - 17 - 2) / 5 = 88
      {463, 17, 146, 98},  // the rest of the division stays free
      {612, 21, 204, 127},
  };
  for (const Case& c : cases) {
    statistics::StatisticsColumnWidths widths =
        statistics::StatisticsColumns(c.width, c.scroll_bar);
    EXPECT_EQ(widths.period, c.period) << c.width;
    EXPECT_EQ(widths.volume, c.volume) << c.width;
    EXPECT_LE(widths.period + 3 * widths.volume, c.width - c.scroll_bar - 2) << c.width;
  }
}

// The order covers the shown rows only; equal values keep the periods' order in
// both directions.
TEST(StatisticsPageRules, RowsSortByPeriodOrVolumeAndTiesStayInPeriodOrder) {
  PeriodTable table = TenRows();
  table.shown_count = 4;
  table.rows[0].download = 5 * kMB;  // rows 0 and 2 tie on the download
  table.rows[2].download = 5 * kMB;
  table.rows[1].upload = 7 * 1024u;
  struct Case {
    int column;
    int direction;
    std::vector<int> order;
  } cases[] = {
      {0, 1, {0, 1, 2, 3}},  {0, -1, {3, 2, 1, 0}}, {1, 1, {1, 3, 0, 2}},
      {1, -1, {0, 2, 3, 1}}, {2, -1, {1, 3, 2, 0}}, {3, 1, {1, 3, 0, 2}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(statistics::SortedRowOrder(table, c.column, c.direction), c.order)
        << c.column << " " << c.direction;
  table.built = false;
  EXPECT_TRUE(statistics::SortedRowOrder(table, 1, 1).empty());
}

TEST(StatisticsPageRules, AFixedUnitIsNamedInTheVolumeCaptions) {
  EXPECT_EQ(statistics::VolumeColumnCaption("Download", base::kUnitMegabytes, "MB"),
            "Download (MB)");
  EXPECT_EQ(statistics::VolumeColumnCaption("Sum", base::kUnitBytes, "Bytes"), "Sum (Bytes)");
  EXPECT_EQ(statistics::VolumeColumnCaption("Upload", base::kUnitAdaptive, ""), "Upload");
}

}  // namespace
