// The graph tray icons: for each graph the Options list, a 16 x 16 picture of
// its newest rates with its name and rates as tool tip, redrawn every second.
#pragma once

namespace graphs {

// Rebuilds every graph tray icon the Options ask for whose graph has a window.
// An icon whose picture and tip are those it shows already is left as it is.
void UpdateGraphTrayIcons();

// After the taskbar was made anew: every icon is set again at the next update,
// changed or not. What an icon shows is its window's own (tray_source), so a
// window made anew starts with nothing known.
void ForgetShownTrayIcons();

}  // namespace graphs
