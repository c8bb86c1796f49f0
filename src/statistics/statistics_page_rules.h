// What the Statistics page computes without a window: the totals of the selected
// rows with the range that Export writes, the volume texts of a row, and the
// widths of the table's columns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "statistics/period_table.h"

namespace statistics {

struct SelectedTotals {
  uint64_t download = 0;
  uint64_t upload = 0;
  // The lowest and the highest selected row; every shown row when none is.
  ExportRange range;
};

// Sums the rows whose indexes are in selected (any order; indexes outside the
// shown rows are ignored), or every shown row when no shown row is selected.
SelectedTotals SumSelectedRows(const PeriodTable& table, const std::vector<int>& selected);

// A volume as the page shows it: in unit, without the unit's name, except that
// Adaptive always names the unit it picked.
std::string StatisticsVolumeText(uint64_t value, int unit, const platform::NumberFormat& format);

// Download, upload and their sum as the page shows them.
struct VolumeTexts {
  std::string download;
  std::string upload;
  std::string sum;
};
VolumeTexts StatisticsVolumeTexts(uint64_t download, uint64_t upload, int unit,
                                  const platform::NumberFormat& format);

// The order the table shows its shown rows in, as indexes into table.rows: by
// period (oldest first) for column 0, by download, upload or their sum for columns
// 1 to 3; direction 1 ascending, -1 descending. Rows of the same value keep their
// chronological order, whichever the direction.
std::vector<int> SortedRowOrder(const PeriodTable& table, int column, int direction);

// A volume column's caption: with a fixed unit its name follows in parentheses
// ("Download (MB)"); Adaptive, which names each value's unit, leaves it bare.
std::string VolumeColumnCaption(const std::string& caption, int unit, const std::string& unit_name);

// The table's four columns in a placeholder of that width: the period column is
// twice the others' base width less 30 pixels, the three volume columns ten more
// than it, and together they leave room for the vertical scroll bar.
struct StatisticsColumnWidths {
  int period = 0;
  int volume = 0;
};
StatisticsColumnWidths StatisticsColumns(int placeholder_width, int scroll_bar_width);

}  // namespace statistics
