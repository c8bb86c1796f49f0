// The graph window's picture worked out without drawing: layout, bars, grids,
// label texts, and the tray icon's pixels.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/program_texts.h"
#include "base/string_table.h"
#include "graphs/graph_layout.h"
#include "graphs/graph_picture.h"
#include "graphs/graph_tray_image.h"

namespace {

using graphs::BarFill;
using graphs::BarPart;
using graphs::Graph;
using graphs::GraphRect;

const platform::NumberFormat kPoint = {",", ".", ",", 3, true};
constexpr int64_t kT0 = 1'800'000'000 - 1'800'000'000 % 86400;

TEST(GraphLayout, BandsByTextAndLabelPosition) {
  struct Case {
    int16_t text;
    int16_t label;
    int text_height;  // band = trunc(1.45 x height)
    GraphRect text_rect, separator, label_rect, plot;
  } cases[] = {
      // Left label over a bottom text band: the label frame and the plot share x = 17.
      {2, 1, 13, {0, 224, 220, 240}, {0, 222, 220, 224}, {0, 0, 18, 222}, {18, 1, 219, 221}},
      {1, 2, 10, {0, 0, 220, 12}, {0, 12, 220, 14}, {206, 14, 220, 240}, {1, 15, 206, 239}},
      {0, 3, 10, {}, {}, {0, 0, 220, 14}, {1, 14, 219, 239}},
      {0, 4, 10, {}, {}, {0, 226, 220, 240}, {1, 1, 219, 226}},
      {0, 0, 10, {}, {}, {}, {1, 1, 219, 239}},
  };
  for (const Case& c : cases) {
    Graph g;
    g.config.text_position = c.text;
    g.config.max_label_position = c.label;
    graphs::LayoutGraphBands(g, 220, 240, c.text_height);
    SCOPED_TRACE("text " + std::to_string(c.text) + " label " + std::to_string(c.label));
    if (c.text != 0) {
      EXPECT_EQ(g.runtime.text_rect, c.text_rect);
      EXPECT_EQ(g.runtime.separator_rect, c.separator);
    }
    if (c.label != 0) {
      EXPECT_EQ(g.runtime.label_rect, c.label_rect);
    }
    EXPECT_EQ(g.runtime.plot_rect, c.plot);
  }
}

TEST(GraphLayout, TheFontShrinksToFitDownToFivePixels) {
  // The fit text is ten pixels wide per pixel of height here.
  auto measure = [](int size) { return graphs::TextExtent{size * 10, size + 2}; };
  struct Case {
    int font_size, client_width, expected;
  } cases[] = {
      {11, 220, 11},  // fits as wanted
      {11, 60, 6},    // the largest that fits
      {11, 20, 5},    // a very narrow window: 5, although 50 pixels do not fit
      {3, 20, 3},     // never above the wanted size
  };
  for (const Case& c : cases) {
    graphs::TextExtent last;
    EXPECT_EQ(graphs::FitGraphFont(c.font_size, c.client_width, measure, last), c.expected)
        << c.font_size << " in " << c.client_width;
    EXPECT_EQ(last.height, c.expected + 2) << "the last measurement sizes the bands";
  }
}

// A plot of four columns, 20 pixels high, x 10 to 13, y 5 to 24; at a maximum of
// 800 bits a rate of 100 bytes per second is the full height.
Graph PlotGraph() {
  Graph g;
  g.runtime.plot_rect = {10, 5, 14, 25};
  g.runtime.history_index = 1;
  return g;
}

TEST(GraphPicture, BarsShowTheSharedPartAndTheLargerRatesExcess) {
  Graph g = PlotGraph();
  auto& h = g.runtime.history;
  h[1] = {50, 100};    // newest, x = 13: download above upload
  h[0] = {100, 25};    // x = 12: upload above download
  h[3599] = {0, 500};  // x = 11: five times the scale, cut at the top
  h[3598] = {0, 0};    // x = 10: background
  std::vector<BarFill> expected = {
      {13, 15, 25, BarPart::kBoth},  {13, 5, 15, BarPart::kDownload}, {12, 20, 25, BarPart::kBoth},
      {12, 5, 20, BarPart::kUpload}, {11, 5, 25, BarPart::kDownload},
  };
  EXPECT_EQ(graphs::PlotBars(g, 800, 0, 100), expected);
  // Painting after a scroll asks for the new column only.
  std::vector<BarFill> newest = {expected[0], expected[1]};
  EXPECT_EQ(graphs::PlotBars(g, 800, 13, 14), newest);
  h[1] = {60, 60};
  EXPECT_EQ(graphs::PlotBars(g, 800, 13, 14), (std::vector<BarFill>{{13, 13, 25, BarPart::kBoth}}))
      << "equal rates are all shared colour";
}

TEST(GraphPicture, ASmallMaximumFillsThePlotAndSmoothingAverages) {
  Graph g = PlotGraph();
  g.runtime.history[1] = {0, 1};
  EXPECT_EQ(graphs::PlotBars(g, 0, 13, 14), (std::vector<BarFill>{{13, 5, 25, BarPart::kDownload}}))
      << "maximum 0 is taken as 1 bit per second";
  g.config.smoothing = 1;
  g.runtime.history[1] = {0, 100};
  g.runtime.history[0] = {0, 0};
  EXPECT_EQ(graphs::PlotBars(g, 800, 13, 14),
            (std::vector<BarFill>{{13, 15, 25, BarPart::kDownload}}))
      << "(100 + 0) / 2";
}

TEST(GraphPicture, APlotWiderThanTheHistoryRepeatsItFromTheOldestEnd) {
  Graph g;
  g.runtime.plot_rect = {0, 0, 3602, 10};
  g.runtime.history_index = 7;
  g.runtime.history[7] = {0, 100};
  std::vector<BarFill> bars = graphs::PlotBars(g, 800, 0, 3602);
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_EQ(bars[0].x, 3601);
  EXPECT_EQ(bars[1].x, 1) << "3600 columns back is the same slot";
}

TEST(GraphPicture, HorizontalGridLinesEveryStepPercent) {
  Graph g = PlotGraph();
  g.config.h_grid_step = 25;
  g.runtime.history_index = 50;  // the dash pattern starts 50 mod 24 = 2 to the left
  graphs::HGridLines lines = graphs::HorizontalGridLines(g);
  EXPECT_EQ(lines.x_start, 8);
  EXPECT_EQ(lines.ys, (std::vector<int>{19, 14, 9}));
  g.config.h_grid_step = 0;
  EXPECT_TRUE(graphs::HorizontalGridLines(g).ys.empty());
}

TEST(GraphPicture, VerticalGridLinesStaticAndScrolling) {
  Graph g;
  g.runtime.plot_rect = {0, 0, 120, 50};
  g.config.v_grid_interval = 60;
  g.config.update_interval = 1;
  // Scrolling: the column of kT0 is 30 columns left of the newest (kT0 + 30),
  // the one of kT0 - 60 another 60 further.
  EXPECT_EQ(graphs::VerticalGridLines(g, kT0 + 30), (std::vector<int>{29, 89}));
  // Between two samples of a 10 s interval the lines stay where the scroll left them.
  g.config.update_interval = 10;
  g.config.v_grid_interval = 600;
  EXPECT_EQ(graphs::VerticalGridLines(g, kT0 + 35), graphs::VerticalGridLines(g, kT0 + 30));
  EXPECT_EQ(graphs::VerticalGridLines(g, kT0 + 30), (std::vector<int>{56, 116}));
  // Static: from the right edge every interval / update interval columns.
  g.config.v_grid_movement = 1;
  g.runtime.plot_rect = {0, 0, 130, 50};
  EXPECT_EQ(graphs::VerticalGridLines(g, kT0), (std::vector<int>{130, 70, 10}));
  g.config.v_grid_interval = 5;  // shorter than the update interval: every column
  EXPECT_EQ(graphs::VerticalGridLines(g, kT0).size(), 131u);
  g.config.v_grid_interval = 0;
  EXPECT_TRUE(graphs::VerticalGridLines(g, kT0).empty());
}

class GraphTexts : public ::testing::Test {
 protected:
  void SetUp() override { base::Strings().RegisterTables(0, app::ProgramTextTable(), nullptr); }
};

TEST_F(GraphTexts, LabelShowsTheMaximumOrTheReadingUnderThePointer) {
  Graph g;
  g.runtime.plot_rect = {10, 0, 110, 50};
  g.config.update_interval = 60;
  EXPECT_EQ(graphs::ComposeLabelText(g, 8 * 12800, std::nullopt, kT0, kPoint), " 12.5 KB");
  EXPECT_EQ(g.runtime.label_text, " 12.5 KB");
  g.config.display_units = graphs::kGraphUnitsBits;
  EXPECT_EQ(graphs::ComposeLabelText(g, 8 * 12800, std::nullopt, kT0, kPoint), " 100.0 kb");
  // A pointer outside the plot shows the maximum too.
  EXPECT_EQ(graphs::ComposeLabelText(g, 8 * 12800, std::pair{5, 10}, kT0, kPoint), " 100.0 kb");
  // Ten columns back from the newest, at the bottom row: 0, ten minutes ago.
  platform::LocalTime then = platform::ToLocalTime(kT0 - 600);
  char when[40];
  std::snprintf(when, sizeof(when), "%02d:%02d   %02d.%02d.%02d", then.hour, then.minute, then.day,
                then.month, then.year % 100);
  g.config.display_units = graphs::kGraphUnitsBytes;
  EXPECT_EQ(graphs::ComposeLabelText(g, 8 * 12800, std::pair{99, 49}, kT0, kPoint),
            std::string(" 0.0 KB   ") + when);
  // Half way up (rows up 25 of 50) reads half the maximum.
  EXPECT_EQ(graphs::ComposeLabelText(g, 8 * 12800, std::pair{99, 24}, kT0, kPoint),
            std::string(" 6.3 KB   ") + when);
}

// Tray icons: rows bottom first; pixel x = 14 is the newest column.
Graph TrayGraph() {
  Graph g;
  g.config.scale_kind = graphs::kScaleCustomSpeed;
  g.config.custom_speed = 8 * 1400;  // 1400 bytes per second fill the 14 rows
  g.runtime.history_index = 20;
  return g;
}

// The bar of icon column x, bottom up, as a string of palette indices.
std::string Column(const graphs::TrayPixels& p, int x) {
  std::string s;
  for (int row = 1; row <= 14; ++row) s += static_cast<char>('0' + p[row][x]);
  return s;
}

TEST(GraphTray, RealTimePixels) {
  Graph g = TrayGraph();
  auto& h = g.runtime.history;
  h[20] = {0, 1400};   // x = 14: a full download bar
  h[19] = {700, 700};  // x = 13: seven rows of the shared colour
  h[18] = {10, 0};     // x = 12: 0.1 + 0.9 gives one row
  h[17] = {0, 1};      // x = 11: 0.01 + 0.9 gives none
  h[7] = {1400, 0};    // 13 samples back: x = 1
  h[6] = {1400, 0};    // 14 back: outside the icon
  h[5] = {5000, 300};  // older still
  graphs::TrayPixels p;
  graphs::BuildTrayPixels(g, graphs::kTrayRealTime, p);
  for (int x = 0; x < 16; ++x) {
    EXPECT_EQ(p[0][x], graphs::kTrayFrame);
    EXPECT_EQ(p[15][x], graphs::kTrayFrame);
  }
  for (int row = 0; row < 16; ++row) {
    EXPECT_EQ(p[row][0], graphs::kTrayFrame);
    EXPECT_EQ(p[row][15], graphs::kTrayFrame);
  }
  EXPECT_EQ(Column(p, 14), "00000000000000");
  EXPECT_EQ(Column(p, 13), "22222228888888");
  EXPECT_EQ(Column(p, 12), "18888888888888");
  EXPECT_EQ(Column(p, 11), "88888888888888");
  EXPECT_EQ(Column(p, 1), "11111111111111");
  EXPECT_EQ(Column(p, 2), "88888888888888");
}

TEST(GraphTray, CompletePixelsKeepThePeaksOfSpanSamples) {
  Graph g = TrayGraph();
  g.runtime.plot_rect = {18, 1, 158, 100};  // 140 columns: span 10
  auto& h = g.runtime.history;
  h[11] = {1400, 0};              // 9 back: still icon column 0 (x = 14)
  h[10] = {0, 700};               // 10 back: icon column 1 (x = 13)
  h[20 - 135 + 3600] = {0, 300};  // 135 back: the last icon column (x = 1)
  graphs::TrayPixels p;
  graphs::BuildTrayPixels(g, graphs::kTrayComplete, p);
  EXPECT_EQ(Column(p, 14), "11111111111111");
  EXPECT_EQ(Column(p, 13), "00000008888888");
  EXPECT_EQ(Column(p, 1), "00088888888888");
  g.runtime.plot_rect = {5, 1, 5, 100};
  graphs::BuildTrayPixels(g, graphs::kTrayComplete, p);
  EXPECT_EQ(Column(p, 14), "88888888888888") << "no plot width yet: nothing to show";
}

TEST(GraphTray, AnAutomaticGraphBeforeAnyTrafficDrawsAnyRateFullHeight) {
  Graph g;
  g.runtime.history[0] = {1, 0};
  graphs::TrayPixels p;
  graphs::BuildTrayPixels(g, graphs::kTrayRealTime, p);
  EXPECT_EQ(Column(p, 14), "11111111111111");
}

TEST(GraphTray, IconResourceCarriesHeaderPaletteAndPixels) {
  Graph g = TrayGraph();
  g.config.download_color = 0x112233;
  g.config.tray_frame_color = 0xA0B0C0;
  std::array<uint8_t, graphs::kTrayIconResourceBytes> r;
  r.fill(0xEE);
  graphs::BuildTrayIconResource(g, graphs::kTrayRealTime, r);
  const uint8_t header[16] = {40, 0, 0, 0, 16, 0, 0, 0, 32, 0, 0, 0, 1, 0, 8, 0};
  EXPECT_EQ(0, std::memcmp(r.data(), header, 16));
  for (int i = 16; i < 40; ++i) EXPECT_EQ(r[i], 0) << "header byte " << i;
  // Palette entries are blue, green, red, 0.
  EXPECT_EQ((std::vector<uint8_t>(r.begin() + 40, r.begin() + 44)),
            (std::vector<uint8_t>{0x11, 0x22, 0x33, 0}));
  EXPECT_EQ((std::vector<uint8_t>(r.begin() + 76, r.begin() + 80)),
            (std::vector<uint8_t>{0xA0, 0xB0, 0xC0, 0}));
  for (int i = 80; i < 1064; ++i) ASSERT_EQ(r[i], 0) << "unused palette byte " << i;
  EXPECT_EQ(r[1064], graphs::kTrayFrame) << "bottom row first";
  EXPECT_EQ(r[1064 + 16 + 1], graphs::kTrayInterior);
  for (int i = 1320; i < graphs::kTrayIconResourceBytes; ++i)
    ASSERT_EQ(r[i], 0) << "the mask is all opaque";
}

TEST_F(GraphTexts, TrayTipOnOneOrTwoLinesCutTo63Characters) {
  Graph g;
  g.config.name = "Internet";
  EXPECT_EQ(graphs::ComposeTrayTip(g, 0x10, kPoint), "Internet:\nDL: 0.0 KB   UL: 0.0 KB");
  EXPECT_EQ(graphs::ComposeTrayTip(g, 120, kPoint), "Internet:\nDL: 0.0 KB   UL: 0.0 KB")
      << "Vista and later";
  EXPECT_EQ(graphs::ComposeTrayTip(g, 8, kPoint), "Internet:   DL: 0.0 KB   UL: 0.0 KB");
  EXPECT_EQ(graphs::ComposeTrayTip(g, 2, kPoint), "Internet:   DL: 0.0 KB   UL: 0.0 KB");
  g.config.name = std::string(60, 'n');
  EXPECT_EQ(graphs::ComposeTrayTip(g, 0x10, kPoint), std::string(60, 'n') + ":\nD");
}

}  // namespace
