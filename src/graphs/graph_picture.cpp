#include "graphs/graph_picture.h"

#include <algorithm>
#include <cstdio>

#include "base/volume_format.h"
#include "graphs/graph_sampling.h"

namespace graphs {
namespace {

constexpr size_t kMaxLabelLength = kGraphTextBytes - 1;

// A bar height in pixels, no taller than the plot can show plus one.
int BarHeight(uint64_t rate, double scale, int plot_height) {
  double height = static_cast<double>(rate) * scale;
  if (height >= plot_height + 1.0) return plot_height + 1;
  return static_cast<int>(height);
}

}  // namespace

std::vector<BarFill> PlotBars(const Graph& graph, uint64_t maximum, int from_x, int to_x) {
  const GraphRect& plot = graph.runtime.plot_rect;
  std::vector<BarFill> fills;
  if (maximum == 0) maximum = 1;
  const int height = plot.bottom - plot.top;
  const double scale = static_cast<double>(height) / static_cast<double>(maximum) * 8;
  const int ymin = plot.top < plot.bottom ? plot.top : plot.bottom - 1;
  const int bottom = plot.bottom;
  const uint64_t averaged =
      static_cast<uint64_t>(std::clamp<int>(graph.config.smoothing, 0, 10)) + 1;
  uint32_t slot = graph.runtime.history_index % kHistorySlots;
  for (int x = plot.right; x > plot.left; --x, slot = SlotBefore(slot, 1)) {
    const int column = x - 1;
    if (column < from_x || column >= to_x) continue;
    uint64_t up = 0;
    uint64_t down = 0;
    for (uint64_t i = 0; i < averaged; ++i) {
      const RateSample& s = graph.runtime.history[SlotBefore(slot, i)];
      up += s.upload;
      down += s.download;
    }
    up /= averaged;
    down /= averaged;
    const int h_up = BarHeight(up, scale, height);
    const int h_down = BarHeight(down, scale, height);
    if (h_up == 0 && h_down == 0) continue;
    const bool download_larger = h_down > h_up;
    const int shared = download_larger ? h_up : h_down;
    const int larger = download_larger ? h_down : h_up;
    const int y1 = std::max(bottom - shared, ymin);
    if (y1 != bottom) fills.push_back({column, y1, bottom, BarPart::kBoth});
    const int y2 = std::max(bottom - larger, ymin);
    if (y2 != bottom && y2 < y1)
      fills.push_back({column, y2, y1, download_larger ? BarPart::kDownload : BarPart::kUpload});
  }
  return fills;
}

HGridLines HorizontalGridLines(const Graph& graph) {
  const GraphRect& plot = graph.runtime.plot_rect;
  HGridLines lines;
  // The dash pattern moves with the curves.
  lines.x_start = plot.left - static_cast<int>(graph.runtime.history_index % 24);
  const int step = graph.config.h_grid_step;
  if (step <= 0) return lines;
  for (int p = step; p < 100; p += step)
    lines.ys.push_back(plot.bottom - 1 - static_cast<int>(p * (plot.bottom - plot.top) * 0.01));
  return lines;
}

int64_t NewestSampleTime(const Graph& graph, int64_t now) {
  const int64_t interval = std::max(graph.config.update_interval, 1);
  return now - now % interval;
}

std::vector<int> VerticalGridLines(const Graph& graph, int64_t now) {
  const GraphRect& plot = graph.runtime.plot_rect;
  const int64_t grid = graph.config.v_grid_interval;
  const int64_t interval = std::max(graph.config.update_interval, 1);
  std::vector<int> xs;
  if (grid <= 0) return xs;
  if (graph.config.v_grid_movement == 1) {  // Static
    const int step = static_cast<int>(std::max<int64_t>(1, grid / interval));
    for (int x = plot.right; x >= plot.left; x -= step) xs.push_back(x);
    return xs;
  }
  // Scrolling: a line where the wall clock passes a multiple of the grid
  // interval between two columns. The newest column is the newest sample, so
  // a repaint between samples draws the lines where the scroll put them.
  const int64_t t0 =
      NewestSampleTime(graph, now) - static_cast<int64_t>(plot.right - plot.left - 1) * interval;
  int64_t g = t0 / grid;
  for (int i = plot.left; i <= plot.right; ++i) {
    const int64_t h = (t0 + static_cast<int64_t>(i - plot.left) * interval) / grid;
    if (h > g) {
      xs.push_back(i);
      g = h;
    }
  }
  return xs;
}

std::string ComposeLabelText(Graph& graph, uint64_t maximum,
                             std::optional<std::pair<int, int>> hover, int64_t now,
                             const platform::NumberFormat& format) {
  const GraphRect& plot = graph.runtime.plot_rect;
  const bool bits = graph.config.display_units == kGraphUnitsBits;
  const uint64_t divisor = bits ? 1 : 8;
  if (maximum == 0) maximum = 1;
  char text[160];
  if (hover && hover->first >= plot.left && hover->first < plot.right &&
      hover->second >= plot.top && hover->second < plot.bottom) {
    const int columns_back = plot.right - hover->first - 1;
    const int rows_up = plot.bottom - hover->second - 1;
    const double ratio = static_cast<double>(rows_up) / (plot.bottom - plot.top);
    const int64_t t =
        now - static_cast<int64_t>(std::max(graph.config.update_interval, 1)) * columns_back;
    const uint64_t value =
        static_cast<uint64_t>(static_cast<double>(maximum) * ratio / static_cast<double>(divisor));
    const platform::LocalTime local = platform::ToLocalTime(t);
    char when[48];
    std::snprintf(when, sizeof(when), "%02d:%02d   %02d.%02d.%02d", local.hour, local.minute,
                  local.day, local.month, local.year % 100);
    std::snprintf(text, sizeof(text), " %s   %s",
                  base::FormatVolume(value, base::kUnitAdaptive, true, bits, format).c_str(), when);
  } else {
    std::snprintf(
        text, sizeof(text), " %s",
        base::FormatVolume(maximum / divisor, base::kUnitAdaptive, true, bits, format).c_str());
  }
  graph.runtime.label_text = text;
  if (graph.runtime.label_text.size() > kMaxLabelLength)
    graph.runtime.label_text.resize(kMaxLabelLength);
  return graph.runtime.label_text;
}

}  // namespace graphs
