// The floating graph windows: one per enabled graph, with the window id the
// graph's index. Each paints its graph as a scrolling bar chart with a rate text
// band and a maximum label band (drawn by graph_painter), samples it on the main
// tick and carries its tray icon.
#pragma once

#include <windows.h>

#include <cstdint>

#include "framework/application.h"
#include "graphs/graph_record.h"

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

LRESULT CALLBACK GraphWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace graphs
