#include "graphs/graph_tray.h"

#include <windows.h>

#include <array>
#include <string>
#include <vector>

#include "app/options_record.h"
#include "base/volume_format.h"
#include "framework/application.h"
#include "graphs/graph_list.h"
#include "graphs/graph_tray_image.h"
#include "graphs/graph_window.h"

namespace graphs {

namespace {

// What each graph tray icon showed last, so that an unchanged picture is not
// made and handed to the shell again every second.
struct ShownIcon {
  uint16_t graph = 0;
  HWND window = nullptr;
  std::array<uint8_t, kTrayIconResourceBytes> resource{};
  std::string tip;
};

std::vector<ShownIcon>& ShownIcons() {
  static std::vector<ShownIcon> shown;
  return shown;
}

// The entry for the graph's icon; a new one when the graph has none yet.
ShownIcon& ShownFor(uint16_t graph) {
  for (ShownIcon& icon : ShownIcons())
    if (icon.graph == graph) return icon;
  ShownIcons().push_back(ShownIcon{graph, nullptr, {}, {}});
  return ShownIcons().back();
}

}  // namespace

void ForgetShownTrayIcons() {
  ShownIcons().clear();
}

void UpdateGraphTrayIcons() {
  framework::Application& app = framework::App();
  const app::Options& options = app::ProgramOptions();
  base::GrowableArray<Graph>& list = GraphList();
  const int count = options.graph_tray_icon_count < app::kMaxGraphTrayIcons
                        ? options.graph_tray_icon_count
                        : app::kMaxGraphTrayIcons;
  // Built in place each second; an icon is made only when the picture or the tip
  // changed, and the window destroys the one it showed before.
  static std::array<uint8_t, kTrayIconResourceBytes> resource;
  for (int entry = count - 1; entry >= 0; --entry) {
    const uint16_t index = options.graph_tray_icons[entry];
    // A graph without a window is not enabled: it has no icon.
    framework::FrameworkWindow* window = index < list.Count() ? app.FindWindowById(index) : nullptr;
    if (!window) continue;
    Graph& graph = list[index];
    BuildTrayIconResource(graph, options.graph_tray_icon_mode, resource);
    const std::string tip = ComposeTrayTip(graph, app.OsBits(), base::ProgramNumberFormat());
    ShownIcon& shown = ShownFor(index);
    // The same picture and tip on the same window's icon, still in the tray.
    if (window->tray_icon_added && shown.window == window->handle && shown.resource == resource &&
        shown.tip == tip)
      continue;
    platform::ScopedIcon icon(::CreateIconFromResourceEx(resource.data(), kTrayIconResourceBytes,
                                                         TRUE, 0x00030000, kTrayIconSize,
                                                         kTrayIconSize, LR_DEFAULTCOLOR));
    if (!icon.Get() || !app.SetTrayIconHandle(index, std::move(icon), tip.c_str())) {
      shown.window = nullptr;  // tried again at the next refresh
      continue;
    }
    shown.window = window->handle;
    shown.resource = resource;
    shown.tip = tip;
  }
}

}  // namespace graphs
