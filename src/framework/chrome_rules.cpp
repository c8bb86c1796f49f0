/*
 * Works out frame shades and disabled-icon pixels from its arguments alone, keeping no state
 * between calls. A ring number becomes a shade, which is added to the start of a palette band;
 * icon pixels take two passes, one to measure and one to recolour.
 */
#include "framework/chrome_rules.h"

namespace framework {
namespace {

constexpr double kMidGrey = 765 / 2.0;

int BrightnessOf(uint32_t pixel) {
  return static_cast<int>(((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF));
}

}  // namespace

int FrameShadeIndex(int ring, int thickness) {
  if (thickness < 1 || ring < 0) return 0;
  // With thickness 6 and four shades, rings 0 to 5 give 0, 0, 1, 2, 2, 3.
  int shade = ring * kPaletteFrameShades / thickness;
  return shade < kPaletteFrameShades ? shade : kPaletteFrameShades - 1;
}

FrameRingEntries FrameRingEntriesOf(int ring, int thickness, bool active) {
  int shade = FrameShadeIndex(ring, thickness);
  FrameRingEntries entries;
  entries.top_left = (active ? kPaletteActiveFrameLight : kPaletteInactiveFrameLight) + shade;
  entries.bottom_right = (active ? kPaletteActiveFrameDark : kPaletteInactiveFrameDark) + shade;
  return entries;
}

void DeriveDisabledPixels(uint32_t* bgra, int count, Colour light, Colour dark) {
  if (!bgra || count <= 0) return;
  double total = 0;
  int opaque = 0;
  for (int i = 0; i < count; ++i) {
    if ((bgra[i] >> 24) == 0) continue;
    total += BrightnessOf(bgra[i]);
    ++opaque;
  }
  if (opaque == 0) return;
  // Brightnesses 100 and 300 average 200, so the shift is 182.5 and x becomes about 0.37 and 0.63.
  double shift = kMidGrey - total / opaque;
  for (int i = 0; i < count; ++i) {
    uint32_t alpha = bgra[i] >> 24;
    if (alpha == 0) continue;
    double x = (BrightnessOf(bgra[i]) + shift) / 765;
    if (x < 0) x = 0;
    if (x > 1) x = 1;
    Colour c = BlendColour(x, dark, light);  // 0x00BBGGRR
    uint32_t red = c & 0xFF, green = (c >> 8) & 0xFF, blue = (c >> 16) & 0xFF;
    bgra[i] = (alpha << 24) | (red << 16) | (green << 8) | blue;
  }
}

}  // namespace framework
