// The framework's own window chrome drawn with GDI: disabled icons and the frame
// of a window without caption.
#pragma once

#include <windows.h>

#include "framework/palette.h"

namespace framework {

// A new icon of the same size in the disabled look: opaque pixels blended from
// `dark` to `light` by brightness, transparency and alpha kept. Icons without an
// alpha channel take their transparency from the mask. The caller owns the
// result (DestroyIcon); null on failure.
HICON MakeDisabledIcon(HICON normal, Colour light, Colour dark);

// Paints the frame of a caption-less window as thick as the system's sizing
// frame, one-pixel rings from the outside in: top and left edges in the light
// band, bottom and right in the dark band, from the active or inactive shades.
void PaintCaptionlessFrame(HWND window, bool active, const Palette& palette);

}  // namespace framework
