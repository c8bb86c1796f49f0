// The painter of a graph's picture: the rate text band, the maximum label band,
// the plot with its grid lines and bars, drawn with GDI from the graph's layout
// and history. The graph windows and the Graph Style dialog's preview both draw
// through it.
#pragma once

#include <windows.h>

#include <optional>
#include <utility>

#include "graphs/graph_record.h"
#include "platform/win32/win32_handle.h"

namespace graphs {

// The fonts a graph's picture is drawn in, fitted to its width.
struct GraphFonts {
  platform::ScopedFont font;
  platform::ScopedFont rotated_font;  // reads top to bottom, for side labels
};

// Fits the graph's font to a picture width x height pixels and lays its bands
// out for that size (the window's client area, or the style dialog's preview).
void LayoutGraph(Graph& graph, int width, int height, GraphFonts& fonts);

// Draws the graph's picture as laid out; the device's clip region limits the
// work to what is invalid, and only the plot columns inside paint get bars.
// hover is the pointer's point in the picture when it is over it.
void PaintGraph(HDC dc, Graph& graph, const GraphFonts& fonts, const RECT& paint,
                std::optional<std::pair<int, int>> hover);

inline RECT ToRect(const GraphRect& r) {
  return RECT{r.left, r.top, r.right, r.bottom};
}

}  // namespace graphs
