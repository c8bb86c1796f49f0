#include "statistics/statistics_page_rules.h"

#include <algorithm>

#include "base/volume_format.h"

namespace statistics {

SelectedTotals SumSelectedRows(const PeriodTable& table, const std::vector<int>& selected) {
  SelectedTotals totals;
  const int shown = table.built ? table.shown_count : 0;
  int lowest = -1;
  int highest = -1;
  for (int row : selected) {
    if (row < 0 || row >= shown) continue;
    totals.download += table.rows[row].download;
    totals.upload += table.rows[row].upload;
    if (lowest < 0 || row < lowest) lowest = row;
    if (row > highest) highest = row;
  }
  if (lowest >= 0) {
    totals.range = ExportRange{lowest, highest};
    return totals;
  }
  for (int row = 0; row < shown; ++row) {
    totals.download += table.rows[row].download;
    totals.upload += table.rows[row].upload;
  }
  totals.range = ExportRange{0, shown - 1};
  return totals;
}

std::string StatisticsVolumeText(uint64_t value, int unit, const platform::NumberFormat& format) {
  return base::FormatVolume(value, unit, false, false, format);
}

VolumeTexts StatisticsVolumeTexts(uint64_t download, uint64_t upload, int unit,
                                  const platform::NumberFormat& format) {
  return {StatisticsVolumeText(download, unit, format), StatisticsVolumeText(upload, unit, format),
          StatisticsVolumeText(download + upload, unit, format)};
}

std::vector<int> SortedRowOrder(const PeriodTable& table, int column, int direction) {
  const int shown = table.built ? std::min<int>(table.shown_count, table.rows.size()) : 0;
  std::vector<int> order(static_cast<size_t>(shown > 0 ? shown : 0));
  for (int i = 0; i < shown; ++i) order[static_cast<size_t>(i)] = i;
  const auto value = [&](int row) -> uint64_t {
    const PeriodRow& r = table.rows[static_cast<size_t>(row)];
    switch (column) {
      case 1:
        return r.download;
      case 2:
        return r.upload;
      case 3:
        return r.download + r.upload;
      default:
        return static_cast<uint64_t>(row);  // the rows are built oldest first
    }
  };
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return direction < 0 ? value(a) > value(b) : value(a) < value(b);
  });
  return order;
}

std::string VolumeColumnCaption(const std::string& caption, int unit,
                                const std::string& unit_name) {
  if (unit == base::kUnitAdaptive || unit_name.empty()) return caption;
  return caption + " (" + unit_name + ")";
}

StatisticsColumnWidths StatisticsColumns(int placeholder_width, int scroll_bar_width) {
  const int base = (placeholder_width - scroll_bar_width - 2) / 5;
  return {2 * base - 30, base + 10};
}

}  // namespace statistics
