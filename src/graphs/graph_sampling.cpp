#include "graphs/graph_sampling.h"

#include <algorithm>

#include "statistics/statistics_file.h"

namespace graphs {
namespace {

// Whether each of the newest `count` slots holds a rate that passes `passes`.
template <typename Test>
bool NewestSlotsAll(const Graph& graph, uint64_t count, Test passes) {
  const GraphRuntime& r = graph.runtime;
  count = std::min<uint64_t>(count, kHistorySlots);
  for (uint64_t i = 0; i < count; ++i)
    if (!passes(r.history[SlotBefore(r.history_index, i)])) return false;
  return true;
}

// The threshold in bytes per second: percent of the maximum, which is in bits.
uint64_t Threshold(int16_t percent, uint64_t maximum) {
  return static_cast<uint64_t>(static_cast<double>(percent) * static_cast<double>(maximum) *
                               0.00125);
}

// The delay in samples, to the nearest whole number.
uint64_t DelaySamples(int16_t delay, int32_t interval) {
  double samples = static_cast<double>(delay) / static_cast<double>(interval) + 0.5;
  return samples > 0 ? static_cast<uint64_t>(samples) : 0;
}

uint64_t LargestRecentRate(const Graph& graph, int64_t columns) {
  const GraphRuntime& r = graph.runtime;
  uint64_t count = static_cast<uint64_t>(std::min<int64_t>(columns, kHistorySlots));
  uint64_t largest = 0;
  for (uint64_t i = 0; i < count; ++i) {
    const RateSample& s = r.history[SlotBefore(r.history_index, i)];
    largest = std::max({largest, s.upload, s.download});
  }
  return largest;
}

GraphVisibility ShowOrHide(Graph& graph, uint64_t maximum) {
  GraphConfig& c = graph.config;
  if (!c.visible && c.auto_show) {
    uint64_t t = Threshold(c.show_percent, maximum);
    if (NewestSlotsAll(graph, DelaySamples(c.show_delay, c.update_interval),
                       [t](const RateSample& s) { return s.upload >= t || s.download >= t; })) {
      c.visible = true;
      return GraphVisibility::kShow;
    }
  } else if (c.visible && c.auto_hide) {
    uint64_t t = Threshold(c.hide_percent, maximum);
    if (NewestSlotsAll(graph, DelaySamples(c.hide_delay, c.update_interval),
                       [t](const RateSample& s) { return s.upload <= t && s.download <= t; })) {
      c.visible = false;
      return GraphVisibility::kHide;
    }
  }
  return GraphVisibility::kUnchanged;
}

}  // namespace

const ConnectionSpeed kConnectionSpeedTable[kConnectionSpeedCount] = {
    {"33.6 Kbit (Analog Modems)", 34406},
    {"53.3 Kbit (Analog Modems)", 54579},
    {"64 Kbit (ISDN)", 65536},
    {"128 Kbit (Dual-Channel ISDN)", 131072},
    {"256 Kbit (DSL)", 262144},
    {"384 Kbit (DSL)", 393216},
    {"512 Kbit (DSL)", 524288},
    {"768 Kbit (DSL)", 786432},
    {"1 Mbit (DSL, Cable Modem)", 1048576},
    {"1.544 Mbit (T1, DSL, Cable Modem)", 1619001},
    {"2 Mbit (DSL, Cable Modem)", 2097152},
    {"3 Mbit (DSL, Cable Modem)", 3145728},
    {"10 Mbit (LAN)", 10485760},
    {"44.736 Mbit (DS3)", 46909095},
    {"100 Mbit (LAN)", 104857600},
    {"1 Gbit (Gigabit LAN)", 1073741824},
};

uint64_t ScaleMaximum(const Graph& graph) {
  const int16_t kind = graph.config.scale_kind;
  if (kind == kScaleCustomSpeed) return graph.config.custom_speed;
  if (kind >= kScaleFirstTableSpeed && kind <= kScaleLastTableSpeed)
    return kConnectionSpeedTable[kind - kScaleFirstTableSpeed].bits_per_second;
  // Automatic, Dynamic, and a kind no editor writes.
  return graph.runtime.current_maximum;
}

void ResolveGraphFilters(base::GrowableArray<Graph>& graphs,
                         const base::GrowableArray<filters::Filter>& filters) {
  for (Graph& graph : graphs) {
    int used = std::clamp(graph.config.filter_count, 0, kMaxGraphFilters);
    for (int i = 0; i < used; ++i) {
      GraphFilterRef& ref = graph.config.filters[i];
      ref.filter_index = -1;
      for (int f = 0; f < filters.Count(); ++f)
        if (filters[f].config.name == ref.filter_name) {
          ref.filter_index = f;
          break;
        }
    }
  }
}

SampleOutcome SampleGraph(Graph& graph, const base::GrowableArray<filters::Filter>& filters,
                          int64_t now_seconds, uint32_t tick_ms) {
  GraphConfig& c = graph.config;
  GraphRuntime& r = graph.runtime;
  SampleOutcome outcome;
  // Stored intervals are at least 1; a damaged file must not divide by zero.
  const int32_t interval = std::max(c.update_interval, 1);
  if (now_seconds % interval != 0) return outcome;

  r.history_index = (r.history_index + 1) % kHistorySlots;

  uint64_t up = 0;
  uint64_t down = 0;
  int used = std::clamp(c.filter_count, 0, kMaxGraphFilters);
  for (int i = 0; i < used; ++i) {
    GraphFilterRef& ref = c.filters[i];
    if (ref.filter_index < 0 || ref.filter_index >= filters.Count()) continue;
    // The hour's growth, not its counter: an hour resumed from its record (the
    // clock set back) then reads as a counter that went down, not as a burst.
    base::TrafficCounter counter = statistics::HourGrowth(filters[ref.filter_index]);
    // A counter that went down (cleared, or the hour closed) adds nothing this
    // time and becomes the new reference.
    if (counter.upload > ref.last_upload) up += counter.upload - ref.last_upload;
    if (counter.download > ref.last_download) down += counter.download - ref.last_download;
    ref.last_upload = counter.upload;
    ref.last_download = counter.download;
  }

  // The tick wraps after 49.7 days; a wrapped or first sample reads as zero.
  uint32_t elapsed = (r.last_tick != 0 && tick_ms > r.last_tick) ? tick_ms - r.last_tick : 0;
  r.last_tick = tick_ms;
  RateSample sample;
  if (elapsed != 0) {
    if (c.activity == kActivityDownloadOnly) up = 0;
    if (c.activity == kActivityUploadOnly) down = 0;
    double factor = 1000.0 / elapsed;
    sample.upload = static_cast<uint64_t>(static_cast<double>(up) * factor);
    sample.download = static_cast<uint64_t>(static_cast<double>(down) * factor);
  }
  r.history[r.history_index] = sample;

  if (c.scale_kind == kScaleAutomatic) {
    r.current_maximum = std::max({r.current_maximum, 8 * sample.upload, 8 * sample.download});
  } else if (c.scale_kind == kScaleDynamic) {
    int64_t columns = static_cast<int64_t>(r.plot_rect.right) - r.plot_rect.left;
    r.current_maximum = columns > 0 ? 8 * LargestRecentRate(graph, columns) : 0;
  }
  const uint64_t maximum = ScaleMaximum(graph);
  const bool changed = maximum != r.previous_maximum;
  r.previous_maximum = maximum;

  const bool static_lines = c.v_grid_interval != 0 && c.v_grid_movement == 1;
  outcome.repaint = (changed || static_lines) ? GraphRepaint::kFull : GraphRepaint::kScroll;
  outcome.visibility = ShowOrHide(graph, maximum);
  return outcome;
}

void ClearGraphHistory(Graph& graph) {
  if (graph.config.scale_kind == kScaleAutomatic) graph.runtime.current_maximum = 1;
  graph.runtime.history.fill(RateSample{});
}

}  // namespace graphs
