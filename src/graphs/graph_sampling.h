// Sampling a graph: the growth of its filters' counters turned into rates, the
// maximum of its scale, and showing or hiding it by its traffic. Runs on the
// user-interface thread only, as do all the graph's readers.
#pragma once

#include <cstdint>

#include "base/growable_array.h"
#include "filters/filter_record.h"
#include "graphs/graph_record.h"

namespace graphs {

struct ConnectionSpeed {
  const char* text;
  uint64_t bits_per_second;
};
inline constexpr int kConnectionSpeedCount = kScaleLastTableSpeed - kScaleFirstTableSpeed + 1;
// The fixed scales after Automatic, Dynamic and Custom, in ScaleKind order.
extern const ConnectionSpeed kConnectionSpeedTable[kConnectionSpeedCount];

// The top of the scale in bits per second; 0 for an Automatic or Dynamic graph
// that has seen no traffic. Painting and the tray icons take 0 as 1.
uint64_t ScaleMaximum(const Graph& graph);

// Finds every graph's filters by exact name in the live list (-1 where none has
// the name).
void ResolveGraphFilters(base::GrowableArray<Graph>& graphs,
                         const base::GrowableArray<filters::Filter>& filters);

enum class GraphRepaint {
  kNone,    // no sample at this second
  kScroll,  // the plot moves one column; the new column and the bands repaint
  kFull,
};
enum class GraphVisibility { kUnchanged, kShow, kHide };

struct SampleOutcome {
  GraphRepaint repaint = GraphRepaint::kNone;
  GraphVisibility visibility = GraphVisibility::kUnchanged;
};

// One sampling step at calendar second now_seconds with the 32-bit millisecond
// tick tick_ms. Samples only on multiples of the update interval. Sets Visible
// when it shows or hides the graph; the caller shows or hides the window.
// Allocates nothing.
SampleOutcome SampleGraph(Graph& graph, const base::GrowableArray<filters::Filter>& filters,
                          int64_t now_seconds, uint32_t tick_ms);

// "Clear": the history emptied, an Automatic maximum back to 1. The caller
// repaints the whole window.
void ClearGraphHistory(Graph& graph);

// The slot count samples back from the newest, wrapping below slot 0.
inline uint32_t SlotBefore(uint32_t slot, uint64_t count) {
  return static_cast<uint32_t>((slot + kHistorySlots - count % kHistorySlots) % kHistorySlots);
}

}  // namespace graphs
