/*
 * Turns a graph's rate history into the bytes of a small tray icon and composes the tip shown with
 * it. BuildTrayIconResource writes the bitmap header and the palette, then has BuildTrayPixels
 * fill the pixels, whose values are indices into that palette. The bars read the history ring
 * backwards from the newest slot, one slot or one peak per column, with heights scaled by
 * ScaleMaximum. Complete mode also needs the plot rectangle, so the graph must have been laid out
 * before its bars appear.
 */
#include "graphs/graph_tray_image.h"

#include <algorithm>
#include <cstring>

#include "base/byte_codec.h"
#include "graphs/graph_sampling.h"

namespace graphs {
namespace {

constexpr int kColumns = 14;  // the interior, x = 1 to 14
constexpr size_t kHeaderBytes = 40;
constexpr size_t kPaletteOffset = 40;
constexpr size_t kPixelOffset = 1064;
constexpr size_t kMaxTipLength = 63;
// Windows 95, 98 and NT 4 show tips on one line.
bool OneLineTips(uint32_t os_bits) {
  return os_bits == 1 || os_bits == 2 || os_bits == 8;
}

// The largest rates among the slots first, first - 1, ... while fewer than span.
RateSample PeakOf(const Graph& graph, uint32_t first, double span) {
  RateSample peak;
  uint32_t slot = first;
  // The first slot counts even when span is below 1, and a fraction reads one slot more: a span of
  // 2.5 takes 3 slots. The size of the history ends the walk on a very wide plot.
  for (int taken = 0; taken < kHistorySlots && (taken == 0 || taken < span);
       ++taken, slot = SlotBefore(slot, 1)) {
    const RateSample& s = graph.runtime.history[slot];
    peak.upload = std::max(peak.upload, s.upload);
    peak.download = std::max(peak.download, s.download);
  }
  return peak;
}

int64_t PixelHeight(uint64_t rate, double k) {
  // The 0.9 lifts small rates to a visible pixel while zero stays zero: with k = 0.112 a rate of 1
  // gives 1.012, so 1 pixel, and 125 gives 14.9, so 14. The cap comes before the cast, which a
  // huge double would overflow.
  double height = static_cast<double>(rate) * k + 0.9;
  return height >= 15.0 ? 15 : static_cast<int64_t>(height);
}

}  // namespace

void BuildTrayPixels(const Graph& graph, uint16_t mode, TrayPixels& pixels) {
  for (int row = 0; row < kTrayIconSize; ++row)
    for (int x = 0; x < kTrayIconSize; ++x) {
      const bool frame = row == 0 || row == kTrayIconSize - 1 || x == 0 || x == kTrayIconSize - 1;
      pixels[row][x] = frame ? kTrayFrame : kTrayInterior;
    }
  uint64_t maximum = ScaleMaximum(graph);
  if (maximum == 0) maximum = 1;
  // 14 rows of 8 bits: a rate of maximum / 8 bytes per second fills the icon.
  const double k = 112.0 / static_cast<double>(maximum);
  const GraphRect& plot = graph.runtime.plot_rect;
  const double span = static_cast<double>(plot.right - plot.left) / kColumns;
  const uint32_t newest = graph.runtime.history_index % kHistorySlots;
  for (int c = 0; c < kColumns; ++c) {
    RateSample rates;
    if (mode != kTrayComplete) {
      rates = graph.runtime.history[SlotBefore(newest, static_cast<uint64_t>(c))];
    } else if (span > 0) {
      rates = PeakOf(graph, SlotBefore(newest, static_cast<uint64_t>(c * span)), span);
    }
    const int64_t h_up = PixelHeight(rates.upload, k);
    const int64_t h_down = PixelHeight(rates.download, k);
    if (h_up == 0 && h_down == 0) continue;
    // Column 0 is the newest and goes to x = 14, just inside the right frame; older ones follow to
    // the left.
    const int x = kColumns - c;
    for (int n = 0; n < kColumns; ++n) {
      uint8_t& pixel = pixels[n + 1][x];
      if (h_down > n && h_up > n)
        pixel = kTrayBoth;
      else if (h_down > n)
        pixel = kTrayDownload;
      else if (h_up > n)
        pixel = kTrayUpload;
    }
  }
}

void BuildTrayIconResource(const Graph& graph, uint16_t mode,
                           std::array<uint8_t, kTrayIconResourceBytes>& resource) {
  // The zeros that are not overwritten serve as the remaining header fields and as the opaque
  // mask.
  resource.fill(0);
  uint8_t* p = resource.data();
  base::PutU32(p, 40);                     // header size
  base::PutU32(p + 4, kTrayIconSize);      // width
  base::PutU32(p + 8, 2 * kTrayIconSize);  // colour rows and mask rows
  base::PutU16(p + 12, 1);                 // planes
  base::PutU16(p + 14, 8);                 // bits per pixel
  const GraphConfig& c = graph.config;
  // The order is the palette's index order, so it must agree with the kTray constants: entry 8
  // fills the interior and entry 9 the frame.
  const uint32_t colours[10] = {c.download_color,  c.upload_color,          c.both_color,
                                c.h_grid_color,    c.v_grid_color,          c.background_color,
                                c.text_color,      c.text_background_color, c.tray_background_color,
                                c.tray_frame_color};
  for (int i = 0; i < 10; ++i) {
    // COLORREF 0x00BBGGRR to the palette's blue, green, red, 0.
    uint8_t* entry = p + kPaletteOffset + 4 * i;
    entry[0] = static_cast<uint8_t>(colours[i] >> 16);
    entry[1] = static_cast<uint8_t>(colours[i] >> 8);
    entry[2] = static_cast<uint8_t>(colours[i]);
  }
  TrayPixels pixels;
  BuildTrayPixels(graph, mode, pixels);
  for (int row = 0; row < kTrayIconSize; ++row)
    std::memcpy(p + kPixelOffset + kTrayIconSize * row, pixels[row].data(), kTrayIconSize);
  static_assert(kHeaderBytes + 1024 + 256 + 256 == kTrayIconResourceBytes);
}

std::string ComposeTrayTip(Graph& graph, uint32_t os_bits, const platform::NumberFormat& format) {
  ComposeRateText(graph, format);
  const char* separator = OneLineTips(os_bits) ? ":   " : ":\n";
  std::string tip = graph.config.name + separator + graph.runtime.rate_text;
  if (tip.size() > kMaxTipLength) tip.resize(kMaxTipLength);
  return tip;
}

}  // namespace graphs
