// The Graph Style dialog: the look of one graph (texts, smoothing, label,
// transparency, colours, grid lines, font, tray icon colours), with a preview
// drawn like the graph's window from the graph's own history.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>

#include "framework/dialog_base.h"
#include "framework/offscreen_surface.h"
#include "graphs/graph_painter.h"
#include "graphs/graph_record.h"

namespace graphs {

// The ten colours of the record in its order, from DownloadColor to
// TrayFrameColor.
inline constexpr int kGraphColourCount = 10;

class GraphStyleDialog : public framework::DialogBase {
 public:
  explicit GraphStyleDialog(Graph& graph) : graph_(graph) {}
  // Modal over owner; the record changes only on OK. IDOK, IDCANCEL or -1.
  INT_PTR Run(HWND owner);

 protected:
  bool OnInit() override;
  bool OnCommand(int id, int code, HWND control) override;
  bool OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override;

 private:
  void FillLists();
  void FillFonts();
  void Show();
  // The dialog's settings over config, as OK stores them.
  void Read(GraphConfig& config) const;
  // The typed numbers the record can take as shown; one that it cannot is refused
  // with a message saying what may be typed (false).
  bool CheckNumbers() const;
  void DrawPreview(const DRAWITEMSTRUCT& item);

  Graph& graph_;
  std::array<uint32_t, kGraphColourCount> colours_{};
  GraphFonts preview_fonts_;
  framework::OffscreenSurface preview_surface_;
};

// The colour of the swatch control (a static of the Graph Style dialog bound to
// a colour), for tests; CLR_INVALID when the control is no swatch.
COLORREF SwatchColour(HWND swatch);

}  // namespace graphs
