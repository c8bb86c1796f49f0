// What a graph window's picture holds, worked out without drawing: the bars of
// each plot column, where the grid lines stand, and the label text. The window
// only draws what these say.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "graphs/graph_record.h"
#include "platform/platform.h"

namespace graphs {

enum class BarPart { kBoth, kDownload, kUpload };

// One pixel column [x, x + 1) from top to bottom (exclusive), in a part's colour.
struct BarFill {
  int x = 0;
  int top = 0;
  int bottom = 0;
  BarPart part = BarPart::kBoth;
  bool operator==(const BarFill&) const = default;
};

// The bars of the plot's columns whose x lies in [from_x, to_x), right to left:
// the shared part of the two rates in kBoth from the bottom and the larger rate's
// excess above it, both cut at the top of the plot. maximum is the scale maximum
// (bits per second, 0 taken as 1). Each column averages Smoothing + 1 samples.
std::vector<BarFill> PlotBars(const Graph& graph, uint64_t maximum, int from_x, int to_x);

// The horizontal grid: lines from x_start to PlotRect.right at each y.
struct HGridLines {
  int x_start = 0;
  std::vector<int> ys;
};
HGridLines HorizontalGridLines(const Graph& graph);

// The x of each vertical grid line, for a picture whose newest column is the
// sample at calendar second now.
std::vector<int> VerticalGridLines(const Graph& graph, int64_t now);

// The calendar second of the newest sample at time now: the last multiple of the
// update interval.
int64_t NewestSampleTime(const Graph& graph, int64_t now);

// The label text: with the pointer at client point hover inside the plot, the
// rate that height stands for and the time of the column under it (" %s   %s"
// with "%H:%M   %d.%m.%y"); otherwise the scale maximum (" %s"). Stored in
// LabelText and returned.
std::string ComposeLabelText(Graph& graph, uint64_t maximum,
                             std::optional<std::pair<int, int>> hover, int64_t now,
                             const platform::NumberFormat& format);

}  // namespace graphs
