// The picture of a graph tray icon: 16 x 16 pixels of palette indices built from
// the graph's newest rates, and the icon resource that carries it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "graphs/graph_record.h"

namespace graphs {

enum TrayIconMode : uint16_t { kTrayRealTime = 0, kTrayComplete = 1 };

// Palette entries the pixels use.
inline constexpr uint8_t kTrayDownload = 0;
inline constexpr uint8_t kTrayUpload = 1;
inline constexpr uint8_t kTrayBoth = 2;
inline constexpr uint8_t kTrayInterior = 8;
inline constexpr uint8_t kTrayFrame = 9;

inline constexpr int kTrayIconSize = 16;
inline constexpr int kTrayIconResourceBytes = 1576;

// Rows bottom first, as the bitmap stores them.
using TrayPixels = std::array<std::array<uint8_t, kTrayIconSize>, kTrayIconSize>;

// The icon's pixels: a frame, and 14 columns of bars from the newest samples
// (real-time) or from the peaks of the whole plot width (complete).
void BuildTrayPixels(const Graph& graph, uint16_t mode, TrayPixels& pixels);

// The icon resource (bitmap header, palette from the graph's colours, pixels,
// an all-opaque mask) ready to be made into an icon. Allocates nothing.
void BuildTrayIconResource(const Graph& graph, uint16_t mode,
                           std::array<uint8_t, kTrayIconResourceBytes>& resource);

// The tool tip: name and rate text on one line for the systems whose tips have
// one line, else on two; at most 63 characters. Composes RateText first.
std::string ComposeTrayTip(Graph& graph, uint32_t os_bits, const platform::NumberFormat& format);

}  // namespace graphs
