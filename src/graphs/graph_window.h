// The floating graph windows: one per enabled graph, with the window id the
// graph's index. Each paints its graph as a scrolling bar chart with a rate text
// band and a maximum label band, samples it on the main tick and carries its
// tray icon.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <utility>

#include "framework/application.h"
#include "graphs/graph_record.h"
#include "platform/win32/win32_handle.h"

namespace graphs {

inline constexpr uint32_t kGraphWindowFlags =
    framework::kWindowResizable | framework::kWindowSmallCaption;
inline constexpr int kGraphWindowWidth = 220;
inline constexpr int kGraphWindowHeight = 260;
inline constexpr int kGraphWindowIcon = 100;

// Makes the graph windows match the graph list: creates, updates, shows, hides
// and destroys them, after finding the graphs' filters again.
void RefreshGraphWindows();

// "Clear" for the graph at index: history emptied, the window repainted in full.
void ClearGraph(int index);

// The graph of the framework window with that id, or null when the id is no
// longer a graph index.
Graph* GraphOfWindow(uint16_t window_id);

// Layered-window transparency in percent (0 removes it).
void ApplyTransparency(HWND window, int percent);

// The fonts a graph's picture is drawn in, fitted to its width.
struct GraphFonts {
  platform::ScopedFont font;
  platform::ScopedFont rotated_font;  // reads top to bottom, for side labels
};

// Fits the graph's font to a picture width x height pixels and lays its bands
// out for that size (the window's client area, or the style dialog's preview).
void LayoutGraph(Graph& graph, int width, int height, GraphFonts& fonts);

// Draws the graph's picture as laid out; the device's clip region limits the
// work to what is invalid, and only the plot columns inside paint get bars.
// hover is the pointer's point in the picture when it is over it.
void PaintGraph(HDC dc, Graph& graph, const GraphFonts& fonts, const RECT& paint,
                std::optional<std::pair<int, int>> hover);

LRESULT CALLBACK GraphWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace graphs
