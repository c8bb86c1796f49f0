#include "graphs/graph_sampling.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using graphs::Graph;
using graphs::GraphRepaint;
using graphs::GraphVisibility;
using graphs::RateSample;

// A day at midnight UTC: a multiple of every interval used here.
constexpr int64_t kT0 = 1'800'000'000 - 1'800'000'000 % 86400;

struct Fixture {
  base::GrowableArray<filters::Filter> filters;
  Graph graph;

  explicit Fixture(std::vector<const char*> filter_names = {"LAN", "Internet"}) {
    for (const char* name : filter_names) filters.Append(filters::NewFilterTemplate(name));
    graph.config.name = "G";
    graph.config.filter_count = 1;
    graph.config.filters[0].filter_name = filter_names.empty() ? "" : filter_names[0];
    Resolve();
  }
  void Resolve() {
    base::GrowableArray<Graph> list;
    list.Append(graph);
    graphs::ResolveGraphFilters(list, filters);
    graph = list[0];
  }
  void SetCounter(int filter, uint64_t up, uint64_t down) {
    filters[filter].shared->hour_counter.Store({up, down});
  }
  graphs::SampleOutcome Sample(int64_t t, uint32_t tick) {
    return graphs::SampleGraph(graph, filters, t, tick);
  }
  const RateSample& Newest() const { return graph.runtime.history[graph.runtime.history_index]; }
};

TEST(GraphSampling, SamplesOnlyOnMultiplesOfTheInterval) {
  Fixture f;
  f.graph.config.update_interval = 60;
  int samples = 0;
  for (int64_t t = kT0 + 1; t <= kT0 + 180; ++t) {
    auto outcome = f.Sample(t, static_cast<uint32_t>(1000 * (t - kT0)));
    if (outcome.repaint != GraphRepaint::kNone) ++samples;
  }
  EXPECT_EQ(samples, 3);
  EXPECT_EQ(f.graph.runtime.history_index, 3u);
}

TEST(GraphSampling, RatesFromCounterGrowthOverTheMillisecondsSinceTheLastSample) {
  Fixture f;
  f.graph.config.update_interval = 60;
  f.SetCounter(0, 1000, 5000);
  f.Sample(kT0, 10'000);
  // The first sample has nothing to measure against: zero rates, references set.
  EXPECT_EQ(f.Newest(), (RateSample{0, 0}));
  EXPECT_EQ(f.graph.config.filters[0].last_upload, 1000u);
  // 60 s nominally, but the tick says 50 s passed: the rate covers those.
  f.SetCounter(0, 1000 + 50'000, 5000 + 500'000);
  f.Sample(kT0 + 60, 60'000);
  EXPECT_EQ(f.Newest(), (RateSample{1000, 10'000}));
}

TEST(GraphSampling, ZeroSampleTable) {
  struct Case {
    const char* what;
    uint32_t last_tick;
    uint32_t tick;
  } cases[] = {
      {"no previous sample", 0, 5000},
      {"tick wrapped below the previous one", 0xFFFFF000u, 200},
      {"tick unchanged", 7000, 7000},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.Sample(kT0, 1);  // the references
    f.SetCounter(0, 10'000, 10'000);
    f.graph.runtime.last_tick = c.last_tick;
    f.Sample(kT0 + 1, c.tick);
    EXPECT_EQ(f.Newest(), (RateSample{0, 0})) << c.what;
    EXPECT_EQ(f.graph.runtime.last_tick, c.tick) << c.what;
    // The growth was consumed: the next sample does not spike with it.
    f.Sample(kT0 + 2, c.tick + 1000);
    EXPECT_EQ(f.Newest(), (RateSample{0, 0})) << c.what;
  }
}

TEST(GraphSampling, ACounterThatWentDownAddsNothingAndBecomesTheReference) {
  Fixture f({"LAN", "Internet"});
  f.graph.config.filter_count = 2;
  f.graph.config.filters[1].filter_name = "Internet";
  f.Resolve();
  f.SetCounter(0, 9000, 9000);
  f.SetCounter(1, 100, 100);
  f.Sample(kT0, 1000);
  f.SetCounter(0, 300, 9500);  // upload cleared, download grew by 500
  f.SetCounter(1, 200, 300);
  f.Sample(kT0 + 1, 2000);
  EXPECT_EQ(f.Newest(), (RateSample{100, 700}));
  f.SetCounter(0, 400, 9500);
  f.Sample(kT0 + 2, 3000);
  EXPECT_EQ(f.Newest(), (RateSample{100, 0})) << "counted from the value after the drop";
}

TEST(GraphSampling, FiltersThatAreGoneContributeNothingButTheOthersCount) {
  Fixture f({"LAN", "Internet"});
  f.graph.config.filter_count = 2;
  f.graph.config.filters[0].filter_name = "Deleted";
  f.graph.config.filters[1].filter_name = "Internet";
  f.Resolve();
  EXPECT_EQ(f.graph.config.filters[0].filter_index, -1);
  EXPECT_EQ(f.graph.config.filters[1].filter_index, 1);
  f.Sample(kT0, 1000);
  f.SetCounter(0, 5000, 5000);
  f.SetCounter(1, 40, 80);
  f.Sample(kT0 + 1, 1500);
  EXPECT_EQ(f.Newest(), (RateSample{80, 160}));
}

TEST(GraphSampling, ResolvingIsByExactName) {
  Fixture f({"lan", "LAN", "LAN"});
  f.graph.config.filters[0].filter_name = "LAN";
  f.Resolve();
  EXPECT_EQ(f.graph.config.filters[0].filter_index, 1) << "the first of two, not \"lan\"";
  f.graph.config.filters[0].filter_name = "Lan";
  f.Resolve();
  EXPECT_EQ(f.graph.config.filters[0].filter_index, -1);
}

TEST(GraphSampling, ActivityLeavesOneDirectionOut) {
  for (int16_t activity : {1, 2}) {
    Fixture f;
    f.graph.config.activity = activity;
    f.Sample(kT0, 1000);
    f.SetCounter(0, 300, 700);
    f.Sample(kT0 + 1, 2000);
    RateSample expected = activity == 1 ? RateSample{0, 700} : RateSample{300, 0};
    EXPECT_EQ(f.Newest(), expected) << "activity " << activity;
  }
}

TEST(GraphSampling, MaximaByScaleKind) {
  // Newest rates first; the W = 3 newest slots decide a Dynamic maximum.
  Fixture f;
  f.graph.runtime.plot_rect = {1, 1, 4, 50};
  f.Sample(kT0, 1000);
  uint64_t totals[] = {1000, 6000, 6500, 6600, 6700};  // growth 5000, 500, 100, 100
  struct Step {
    int16_t kind;
    uint64_t expected_current;
  };
  // Automatic: the largest rate so far, in bits.
  f.graph.config.scale_kind = graphs::kScaleAutomatic;
  f.SetCounter(0, 0, totals[0]);
  f.Sample(kT0 + 1, 2000);
  for (int i = 1; i < 5; ++i) {
    f.SetCounter(0, 0, totals[i]);
    f.Sample(kT0 + 1 + i, 2000 + 1000 * static_cast<uint32_t>(i));
  }
  EXPECT_EQ(f.graph.runtime.current_maximum, 8u * 5000);
  EXPECT_EQ(graphs::ScaleMaximum(f.graph), 8u * 5000);
  // Dynamic: the largest of the three newest slots (500, 100, 100 -> next sample 0).
  f.graph.config.scale_kind = graphs::kScaleDynamic;
  f.Sample(kT0 + 6, 7000);  // no growth: 0
  EXPECT_EQ(f.graph.runtime.current_maximum, 8u * 100);
  f.graph.runtime.plot_rect = {5, 1, 5, 50};
  f.Sample(kT0 + 7, 8000);
  EXPECT_EQ(f.graph.runtime.current_maximum, 0u) << "no plot columns";
  // Fixed scales leave the field alone.
  f.graph.runtime.current_maximum = 1234;
  f.graph.config.scale_kind = graphs::kScaleCustomSpeed;
  f.graph.config.custom_speed = 777;
  f.SetCounter(0, 0, 1'000'000'000);
  f.Sample(kT0 + 8, 9000);
  EXPECT_EQ(f.graph.runtime.current_maximum, 1234u);
  EXPECT_EQ(graphs::ScaleMaximum(f.graph), 777u);
  f.graph.config.scale_kind = 3;
  EXPECT_EQ(graphs::ScaleMaximum(f.graph), 34406u);
  f.graph.config.scale_kind = 18;
  EXPECT_EQ(graphs::ScaleMaximum(f.graph), 1073741824u);
}

TEST(GraphSampling, RepaintIsFullWhenTheMaximumChangesOrStaticLinesMustStay) {
  Fixture f;
  f.Sample(kT0, 1000);  // maximum 0, as before: scroll
  f.SetCounter(0, 0, 100);
  EXPECT_EQ(f.Sample(kT0 + 1, 2000).repaint, GraphRepaint::kFull) << "maximum rose";
  EXPECT_EQ(f.Sample(kT0 + 2, 3000).repaint, GraphRepaint::kScroll);
  f.graph.config.v_grid_movement = 1;
  EXPECT_EQ(f.Sample(kT0 + 3, 4000).repaint, GraphRepaint::kFull) << "static grid";
  f.graph.config.v_grid_interval = 0;
  EXPECT_EQ(f.Sample(kT0 + 4, 5000).repaint, GraphRepaint::kScroll) << "no grid to keep";
}

// Automatic showing and hiding. The history's newest slots are planted, then a
// sample of the given rate is taken at a fixed maximum (Custom scale, bits).
TEST(GraphSampling, ShowAndHideThresholdsAndDelays) {
  struct Case {
    const char* what;
    bool visible;
    bool automatic;  // AutoShow for a hidden graph, AutoHide for a shown one
    int16_t percent;
    int16_t delay;
    int32_t interval;
    std::vector<uint64_t> earlier;  // download rates of the slots before, oldest first
    uint64_t rate;                  // the new sample's download rate
    GraphVisibility expected;
  } cases[] = {
      // Maximum 80000 bits: 10 % is 1000 bytes per second.
      {"shows at the threshold for the whole delay",
       false,
       true,
       10,
       3,
       1,
       {1000, 1000},
       1000,
       GraphVisibility::kShow},
      {"one sample of the delay below it",
       false,
       true,
       10,
       3,
       1,
       {999, 1000},
       1000,
       GraphVisibility::kUnchanged},
      {"older slots beyond the delay do not count",
       false,
       true,
       10,
       2,
       1,
       {0, 1000},
       1000,
       GraphVisibility::kShow},
      {"no AutoShow", false, false, 10, 0, 1, {}, 50'000, GraphVisibility::kUnchanged},
      {"delay shorter than half the interval: at once",
       false,
       true,
       100,
       29,
       60,
       {},
       0,
       GraphVisibility::kShow},
      {"delay of half the interval rounds to one sample",
       false,
       true,
       100,
       30,
       60,
       {},
       0,
       GraphVisibility::kUnchanged},
      {"hides at the threshold for the whole delay",
       true,
       true,
       10,
       3,
       1,
       {1000, 0},
       1000,
       GraphVisibility::kHide},
      {"one sample above it keeps it",
       true,
       true,
       10,
       3,
       1,
       {1001, 0},
       0,
       GraphVisibility::kUnchanged},
      {"no AutoHide", true, false, 10, 1, 1, {}, 0, GraphVisibility::kUnchanged},
  };
  for (const Case& c : cases) {
    Fixture f;
    graphs::GraphConfig& g = f.graph.config;
    g.scale_kind = graphs::kScaleCustomSpeed;
    g.custom_speed = 80'000;
    g.update_interval = c.interval;
    g.visible = c.visible;
    (c.visible ? g.auto_hide : g.auto_show) = c.automatic;
    (c.visible ? g.hide_percent : g.show_percent) = c.percent;
    (c.visible ? g.hide_delay : g.show_delay) = c.delay;
    graphs::GraphRuntime& r = f.graph.runtime;
    r.history_index = 100;
    for (uint64_t rate : c.earlier) r.history[r.history_index++] = {0, rate};
    --r.history_index;
    // One sample over exactly one second gives the planted rate.
    r.last_tick = 10'000;
    f.graph.config.filters[0].last_download = 0;
    f.SetCounter(0, 0, c.rate);
    auto outcome = f.Sample(kT0, 11'000);
    ASSERT_EQ(f.Newest(), (RateSample{0, c.rate})) << c.what;
    EXPECT_EQ(outcome.visibility, c.expected) << c.what;
    bool now_visible = c.expected == GraphVisibility::kShow ||
                       (c.visible && c.expected == GraphVisibility::kUnchanged);
    EXPECT_EQ(f.graph.config.visible, now_visible) << c.what;
  }
}

TEST(GraphSampling, AnAutomaticGraphWithoutTrafficHidesAndShowsOnZero) {
  Fixture f;
  f.graph.config.auto_hide = true;
  f.graph.config.hide_delay = 1;
  EXPECT_EQ(f.Sample(kT0, 1000).visibility, GraphVisibility::kHide) << "T is 0, traffic is 0";
  f.graph.config.auto_show = true;
  EXPECT_EQ(f.Sample(kT0 + 1, 2000).visibility, GraphVisibility::kShow) << "0 >= T";
}

TEST(GraphSampling, ClearEmptiesTheHistoryAndResetsAnAutomaticMaximum) {
  for (int16_t kind : {graphs::kScaleAutomatic, graphs::kScaleDynamic}) {
    Graph g;
    g.config.scale_kind = kind;
    g.runtime.current_maximum = 5000;
    g.runtime.history_index = 17;
    g.runtime.history[3] = {1, 2};
    g.runtime.history[3599] = {3, 4};
    graphs::ClearGraphHistory(g);
    EXPECT_EQ(g.runtime.current_maximum, kind == graphs::kScaleAutomatic ? 1u : 5000u);
    EXPECT_EQ(g.runtime.history_index, 17u);
    EXPECT_EQ(g.runtime.history[3], RateSample{});
    EXPECT_EQ(g.runtime.history[3599], RateSample{});
  }
}

}  // namespace
