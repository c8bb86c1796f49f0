// Rules of the framework's own window chrome that need no device context: the
// shades of a caption-less window's frame and the pixels of disabled icons.
#pragma once

#include <cstdint>

#include "framework/palette.h"

namespace framework {

// The shade (0 to 3) of ring `ring` (0 the outermost) of a frame `thickness`
// pixels thick: ring * 4 / thickness, clamped. A thickness below 1 gives 0.
int FrameShadeIndex(int ring, int thickness);

struct FrameRingEntries {
  int top_left = 0;      // palette entry of the ring's top and left edges
  int bottom_right = 0;  // palette entry of its bottom and right edges
};

// The palette entries of one ring, from the active or the inactive bands.
FrameRingEntries FrameRingEntriesOf(int ring, int thickness, bool active);

// Turns the pixels of an icon into its disabled look, in place. Pixels are
// 0xAARRGGBB with straight (not premultiplied) alpha, as icon bitmaps hold them.
// Every pixel with alpha other than 0 becomes a blend from `dark` to `light` by
// its brightness (the sum of its three channels), shifted so that the average
// brightness of those pixels sits at mid-grey and scaled to 0..1; its alpha is
// kept. Pixels with alpha 0 are left as they are.
void DeriveDisabledPixels(uint32_t* bgra, int count, Colour light, Colour dark);

}  // namespace framework
