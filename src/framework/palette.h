// Colour arithmetic of the drawing palette: HSL conversions, the colour
// adjustments and the 53 palette entries computed from the scheme's inputs.
#pragma once

#include <array>
#include <cstdint>

#include "framework/palette_entries.h"

namespace framework {

using Colour = uint32_t;  // 0x00BBGGRR

struct PackedHsl {
  uint8_t hue = 0;  // hue * 255 / 360
  uint8_t saturation = 0;
  uint8_t lightness = 0;
};

PackedHsl ToPackedHsl(Colour colour);
Colour FromPackedHsl(PackedHsl hsl);
Colour AdjustColour(Colour colour, double hue_shift, double lightness, double saturation);
Colour BlendColour(double x, Colour p, Colour q);

inline constexpr int kPaletteEntries = 53;
static_assert(kPaletteButtonDark + 1 == kPaletteEntries, "every entry has a name");
using Palette = std::array<Colour, kPaletteEntries>;

// What the system tells about its colours, gathered by the Win32 side.
struct SystemColours {
  Colour active_caption = 0;     // COLOR_ACTIVECAPTION
  Colour inactive_caption = 0;   // COLOR_INACTIVECAPTION
  Colour gradient_active = 0;    // partner of the active caption colour
  Colour gradient_inactive = 0;  // partner of the inactive caption colour
  bool themed = false;           // visual styles active: captions from the theme
  bool gradient_captions = false;
  bool has_gradient_fill = false;
  Colour button_face = 0, light_3d = 0, button_highlight = 0, button_shadow = 0;
  Colour menu = 0, menu_text = 0, window = 0, highlight = 0, highlight_text = 0;
};

struct PaletteInputs {
  uint8_t scheme = 0;  // 0 none, 1 default, 2 custom (0xFF already resolved)
  Colour custom_background = 0;
  Colour custom_focus = 0;
  Colour custom_text = 0;
};

// A scheme never chosen becomes Default on a themed system, else None.
uint8_t ResolveScheme(uint8_t stored_scheme, bool themed);

Palette ComputePalette(const PaletteInputs& inputs, const SystemColours& system);

}  // namespace framework
