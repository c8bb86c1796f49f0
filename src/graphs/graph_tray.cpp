#include "graphs/graph_tray.h"

#include <windows.h>

#include <array>
#include <string>

#include "app/options_record.h"
#include "base/volume_format.h"
#include "framework/application.h"
#include "graphs/graph_list.h"
#include "graphs/graph_tray_image.h"
#include "graphs/graph_window.h"

namespace graphs {

void ForgetShownTrayIcons() {
  framework::Application& app = framework::App();
  for (int i = 0; i < app.WindowCount(); ++i) app.WindowAt(i)->tray_source.clear();
}

void UpdateGraphTrayIcons() {
  framework::Application& app = framework::App();
  const app::Options& options = app::ProgramOptions();
  base::GrowableArray<Graph>& list = GraphList();
  const int count = options.graph_tray_icon_count < app::kMaxGraphTrayIcons
                        ? options.graph_tray_icon_count
                        : app::kMaxGraphTrayIcons;
  // Built each second; an icon is made only when the picture or the tip changed,
  // and the window destroys the one it showed before.
  std::array<uint8_t, kTrayIconResourceBytes> resource;
  for (int entry = count - 1; entry >= 0; --entry) {
    const uint16_t index = options.graph_tray_icons[entry];
    // A graph without a window is not enabled: it has no icon.
    framework::FrameworkWindow* window = index < list.Count() ? app.FindWindowById(index) : nullptr;
    if (!window) continue;
    Graph& graph = list[index];
    BuildTrayIconResource(graph, options.graph_tray_icon_mode, resource);
    const std::string tip = ComposeTrayTip(graph, app.OsBits(), base::ProgramNumberFormat());
    // What the icon is made from: the picture, then the tip.
    std::string source(reinterpret_cast<const char*>(resource.data()), resource.size());
    source += tip;
    // The same picture and tip on this window's icon, still in the tray.
    if (window->tray_icon_added && window->tray_source == source) continue;
    platform::ScopedIcon icon(::CreateIconFromResourceEx(resource.data(), kTrayIconResourceBytes,
                                                         TRUE, 0x00030000, kTrayIconSize,
                                                         kTrayIconSize, LR_DEFAULTCOLOR));
    if (!icon.Get() || !app.SetTrayIconHandle(index, std::move(icon), tip.c_str())) {
      window->tray_source.clear();  // tried again at the next refresh
      continue;
    }
    window->tray_source = std::move(source);
  }
}

}  // namespace graphs
