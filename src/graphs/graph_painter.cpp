#include "graphs/graph_painter.h"

#include <string>
#include <vector>

#include "base/os_bits.h"
#include "base/volume_format.h"
#include "framework/application.h"
#include "framework/palette_entries.h"
#include "graphs/graph_layout.h"
#include "graphs/graph_picture.h"
#include "graphs/graph_sampling.h"
#include "platform/platform.h"

namespace graphs {
namespace {

using framework::App;
using framework::Application;

HFONT MakeGraphFont(const std::string& face, int height, bool rotated) {
  const int angle = rotated ? -900 : 0;
  return ::CreateFontA(-height, 0, angle, angle, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET,
                       OUT_TT_ONLY_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                       face.c_str());
}

void FillSolid(HDC dc, const RECT& rect, COLORREF colour) {
  ::SetBkColor(dc, colour);
  ::ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
}

void Frame(HDC dc, const RECT& rect, COLORREF colour) {
  platform::ScopedBrush brush(::CreateSolidBrush(colour));
  ::FrameRect(dc, &rect, brush.Get());
}

enum class Placement { kHorizontal, kRotatedTop };

void DrawGraphText(HDC dc, const std::string& text, COLORREF colour, const RECT& rect,
                   Placement placement, HFONT font) {
  const int saved = ::SaveDC(dc);
  ::SelectObject(dc, font);
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, colour);
  if (placement == Placement::kHorizontal) {
    RECT area = rect;
    ::DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &area,
                DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS | DT_CENTER);
  } else {
    SIZE extent{};
    ::GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    // Turned a quarter clockwise, the text's height runs along x: centred across
    // the band, starting at its top.
    const int x = (rect.left + rect.right + extent.cy) / 2;
    ::ExtTextOutA(dc, x, rect.top, ETO_CLIPPED, &rect, text.c_str(), static_cast<UINT>(text.size()),
                  nullptr);
  }
  ::RestoreDC(dc, saved);
}

// A grid pen: on the NT family a cosmetic pen, whose dotted style is the fine
// alternate one; on the others a plain pen.
HPEN MakeGridPen(int16_t style, COLORREF colour) {
  if (App().OsBits() & base::kOsNtFamily) {
    const DWORD styles[3] = {PS_SOLID, PS_DOT, PS_ALTERNATE};
    LOGBRUSH brush{BS_SOLID, colour, 0};
    return ::ExtCreatePen(PS_COSMETIC | styles[style >= 0 && style < 3 ? style : 0], 1, &brush, 0,
                          nullptr);
  }
  const int styles[3] = {PS_SOLID, PS_DASH, PS_DOT};
  return ::CreatePen(styles[style >= 0 && style < 3 ? style : 0], 1, colour);
}

void DrawHGrid(HDC dc, const Graph& graph) {
  const GraphRect& plot = graph.runtime.plot_rect;
  HGridLines lines = HorizontalGridLines(graph);
  if (lines.ys.empty()) return;
  platform::ScopedPen pen(MakeGridPen(graph.config.h_grid_style, graph.config.h_grid_color));
  const int saved = ::SaveDC(dc);
  ::IntersectClipRect(dc, plot.left, plot.top, plot.right, plot.bottom);
  ::SelectObject(dc, pen.Get());
  ::SetBkMode(dc, TRANSPARENT);
  for (int y : lines.ys) {
    ::MoveToEx(dc, lines.x_start, y, nullptr);
    ::LineTo(dc, plot.right, y);
  }
  ::RestoreDC(dc, saved);
}

void DrawVGrid(HDC dc, const Graph& graph, int64_t now) {
  const GraphRect& plot = graph.runtime.plot_rect;
  std::vector<int> xs = VerticalGridLines(graph, now);
  if (xs.empty()) return;
  platform::ScopedPen pen(MakeGridPen(graph.config.v_grid_style, graph.config.v_grid_color));
  const int saved = ::SaveDC(dc);
  ::IntersectClipRect(dc, plot.left, plot.top, plot.right, plot.bottom);
  ::SelectObject(dc, pen.Get());
  ::SetBkMode(dc, TRANSPARENT);
  for (int x : xs) {
    ::MoveToEx(dc, x, plot.bottom, nullptr);
    ::LineTo(dc, x, plot.top - 1);
  }
  ::RestoreDC(dc, saved);
}

}  // namespace

void PaintGraph(HDC dc, Graph& graph, const GraphFonts& fonts, const RECT& paint,
                std::optional<std::pair<int, int>> hover) {
  Application& app = App();
  const framework::GraphicsResources& colours = app.Graphics();
  GraphConfig& c = graph.config;
  GraphRuntime& r = graph.runtime;
  uint64_t maximum = ScaleMaximum(graph);
  if (maximum == 0) maximum = 1;
  const int64_t now = platform::CalendarSeconds();

  if (c.max_label_position != 0)
    ComposeLabelText(graph, maximum, hover, now, base::ProgramNumberFormat());
  ComposeRateText(graph);

  if (c.text_position != 0) {
    const RECT text = ToRect(r.text_rect);
    FillSolid(dc, text, c.text_background_color);
    Frame(dc, text, colours.Entry(framework::kPaletteShadow));
    DrawGraphText(dc, r.rate_text, c.text_color, text, Placement::kHorizontal, fonts.font.Get());
    FillSolid(dc, ToRect(r.separator_rect), colours.Entry(framework::kPaletteGraphSeparator));
  }
  if (c.max_label_position != 0) {
    const RECT label = ToRect(r.label_rect);
    const bool side = c.max_label_position == 1 || c.max_label_position == 2;
    colours.DrawGradient(dc, colours.Entry(framework::kPaletteLabelBandStart),
                         colours.Entry(framework::kPaletteLabelBandEnd), label, side);
    Frame(dc, label, colours.Entry(framework::kPaletteShadow));
    if (side) {
      RECT area = label;
      area.top += 4;
      DrawGraphText(dc, r.label_text, 0x000000, area, Placement::kRotatedTop,
                    fonts.rotated_font.Get());
    } else {
      DrawGraphText(dc, r.label_text, 0x000000, label, Placement::kHorizontal, fonts.font.Get());
    }
  }

  const RECT plot = ToRect(r.plot_rect);
  Frame(dc, RECT{plot.left - 1, plot.top - 1, plot.right + 1, plot.bottom + 1},
        colours.Entry(framework::kPaletteShadow));
  FillSolid(dc, plot, c.background_color);
  if (c.h_grid_step != 0 && c.h_grid_layout == 0) DrawHGrid(dc, graph);
  if (c.v_grid_interval != 0 && c.v_grid_layout == 0) DrawVGrid(dc, graph, now);
  for (const BarFill& bar : PlotBars(graph, maximum, paint.left, paint.right)) {
    const COLORREF colour = bar.part == BarPart::kBoth       ? c.both_color
                            : bar.part == BarPart::kDownload ? c.download_color
                                                             : c.upload_color;
    FillSolid(dc, RECT{bar.x, bar.top, bar.x + 1, bar.bottom}, colour);
  }
  if (c.h_grid_step != 0 && c.h_grid_layout == 1) DrawHGrid(dc, graph);
  if (c.v_grid_interval != 0 && c.v_grid_layout == 1) DrawVGrid(dc, graph, now);
}

void LayoutGraph(Graph& graph, int width, int height, GraphFonts& fonts) {
  platform::ScopedMemoryDc measuring(::CreateCompatibleDC(nullptr));
  const std::string& face = graph.config.font_face;
  auto measure = [&](int size) {
    platform::ScopedFont font(MakeGraphFont(face, size, false));
    platform::ScopedSelection selected(measuring.Get(), font.Get());
    SIZE extent{};
    ::GetTextExtentPoint32A(measuring.Get(), kFitText, sizeof(kFitText) - 1, &extent);
    return TextExtent{static_cast<int>(extent.cx), static_cast<int>(extent.cy)};
  };
  TextExtent last;
  const int size = FitGraphFont(graph.config.font_size, width, measure, last);
  graph.config.fitted_font_size = static_cast<int16_t>(size);
  fonts.font.Reset(MakeGraphFont(face, size, false));
  fonts.rotated_font.Reset(MakeGraphFont(face, size, true));
  LayoutGraphBands(graph, width, height, last.height);
}

}  // namespace graphs
