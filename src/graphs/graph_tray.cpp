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

void UpdateGraphTrayIcons() {
  framework::Application& app = framework::App();
  const app::Options& options = app::ProgramOptions();
  base::GrowableArray<Graph>& list = GraphList();
  const int count = options.graph_tray_icon_count < app::kMaxGraphTrayIcons
                        ? options.graph_tray_icon_count
                        : app::kMaxGraphTrayIcons;
  // Built in place each second: the only thing made is the icon itself, and the
  // window destroys the one it showed before.
  static std::array<uint8_t, kTrayIconResourceBytes> resource;
  for (int entry = count - 1; entry >= 0; --entry) {
    const uint16_t index = options.graph_tray_icons[entry];
    // A graph without a window is not enabled: it has no icon.
    if (index >= list.Count() || !app.FindWindowById(index)) continue;
    Graph& graph = list[index];
    BuildTrayIconResource(graph, options.graph_tray_icon_mode, resource);
    const std::string tip = ComposeTrayTip(graph, app.OsBits(), base::ProgramNumberFormat());
    platform::ScopedIcon icon(::CreateIconFromResourceEx(resource.data(), kTrayIconResourceBytes,
                                                         TRUE, 0x00030000, kTrayIconSize,
                                                         kTrayIconSize, LR_DEFAULTCOLOR));
    if (icon.Get()) app.SetTrayIconHandle(index, std::move(icon), tip.c_str());
  }
}

}  // namespace graphs
