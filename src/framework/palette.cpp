#include "framework/palette.h"

#include <algorithm>
#include <cmath>

namespace framework {
namespace {

constexpr Colour kDefaultFocus = 0x55ADFF;

int Red(Colour c) {
  return c & 0xFF;
}
int Green(Colour c) {
  return (c >> 8) & 0xFF;
}
int Blue(Colour c) {
  return (c >> 16) & 0xFF;
}
Colour MakeColour(int r, int g, int b) {
  return static_cast<Colour>(r) | (static_cast<Colour>(g) << 8) | (static_cast<Colour>(b) << 16);
}

double HueToChannel(double p, double q, double t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.0 / 6) return p + (q - p) * 6 * t;
  if (t < 0.5) return q;
  if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
  return p;
}

uint8_t ClampByte(double value) {
  if (value < 0) return 0;
  if (value > 255) return 255;
  return static_cast<uint8_t>(value);
}

}  // namespace

PackedHsl ToPackedHsl(Colour colour) {
  double r = Red(colour) / 255.0, g = Green(colour) / 255.0, b = Blue(colour) / 255.0;
  double high = std::max({r, g, b}), low = std::min({r, g, b});
  double lightness = (high + low) / 2;
  double hue = 0, saturation = 0;
  if (high != low) {
    double d = high - low;
    saturation = lightness > 0.5 ? d / (2 - high - low) : d / (high + low);
    if (high == r)
      hue = (g - b) / d + (g < b ? 6 : 0);
    else if (high == g)
      hue = (b - r) / d + 2;
    else
      hue = (r - g) / d + 4;
    hue *= 60;
    if (hue > 360) hue -= 360;
  }
  PackedHsl hsl;
  hsl.hue = ClampByte(hue * 255 / 360);
  hsl.saturation = ClampByte(saturation * 255);
  hsl.lightness = ClampByte(lightness * 255);
  return hsl;
}

Colour FromPackedHsl(PackedHsl hsl) {
  double h = hsl.hue * 360.0 / 255 / 360;
  double s = hsl.saturation / 255.0, l = hsl.lightness / 255.0;
  if (s == 0) {
    int grey = ClampByte(l * 255);
    return MakeColour(grey, grey, grey);
  }
  double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
  double p = 2 * l - q;
  return MakeColour(ClampByte(HueToChannel(p, q, h + 1.0 / 3) * 255),
                    ClampByte(HueToChannel(p, q, h) * 255),
                    ClampByte(HueToChannel(p, q, h - 1.0 / 3) * 255));
}

Colour AdjustColour(Colour colour, double hue_shift, double lightness, double saturation) {
  PackedHsl hsl = ToPackedHsl(colour);
  hsl.lightness = ClampByte(std::trunc(hsl.lightness * (1 + lightness)));
  hsl.saturation = ClampByte(std::trunc(hsl.saturation * (1 + saturation)));
  int hue = (hsl.hue + static_cast<int>(hue_shift * 255)) % 256;
  hsl.hue = static_cast<uint8_t>(hue < 0 ? hue + 256 : hue);
  return FromPackedHsl(hsl);
}

Colour BlendColour(double x, Colour p, Colour q) {
  auto channel = [x](int a, int b) { return static_cast<int>(a + x * (b - a)); };
  return MakeColour(channel(Red(p), Red(q)), channel(Green(p), Green(q)),
                    channel(Blue(p), Blue(q)));
}

uint8_t ResolveScheme(uint8_t stored_scheme, bool themed) {
  if (stored_scheme <= 2) return stored_scheme;
  return themed ? 1 : 0;
}

Palette ComputePalette(const PaletteInputs& in, const SystemColours& sys) {
  Colour a = sys.active_caption, i = sys.inactive_caption;
  if (sys.themed || sys.gradient_captions) {
    a = BlendColour(0.4, a, sys.gradient_active);
    i = BlendColour(0.6, i, sys.gradient_inactive);
  }
  Colour base, focus, text;
  double k = 0;
  if (in.scheme == 2) {
    base = in.custom_background;
    focus = in.custom_focus;
    text = in.custom_text;
  } else {
    k = (131.0 - ToPackedHsl(a).lightness) / 255;
    base = AdjustColour(a, 0, k + 0.4, -0.25);
    focus = kDefaultFocus;
    text = sys.menu_text;
  }
  Palette p{};
  p[kPaletteText] = text;
  p[kPaletteWindow] = sys.window;
  p[kPaletteSelection] = sys.highlight;
  p[kPaletteSpareWindow47] = sys.window;
  p[kPaletteSelectionText] = sys.highlight_text;
  p[kPaletteListText] = sys.menu_text;
  // The light band, then the dark one: four shades each.
  const double band[2 * kPaletteFrameShades] = {-0.2, -0.1, 0, -0.1, -0.3, -0.2, -0.1, -0.2};
  for (int n = 0; n < 2 * kPaletteFrameShades; ++n) {
    p[kPaletteActiveFrameLight + n] = AdjustColour(a, 0, band[n], 0.2);
    p[kPaletteInactiveFrameLight + n] = AdjustColour(i, 0, band[n], -0.2);
  }
  auto b = [&](double l, double s) { return AdjustColour(base, 0, l, s); };
  auto f = [&](double l, double s) { return AdjustColour(focus, 0, l, s); };
  if (sys.has_gradient_fill && in.scheme != 0) {
    p[kPaletteFace] = b(k + 0.2, -0.3);
    p[kPaletteLightEdge] = b(k + 0.33, -0.1);
    p[kPaletteMenuLightBorder] = p[kPaletteLightEdge];
    p[kPaletteShadow] = b(k - 0.25, -0.8);
    p[kPaletteDeepShadow] = b(k - 0.6, -0.1);
    p[kPaletteBrightEdge] = b(k + 0.35, -0.1);
    p[kPaletteSpareLight28] = p[kPaletteSpareLight32] = p[kPaletteSpareLight39] =
        p[kPaletteLightEdge];
    p[kPaletteSpareShadow29] = p[kPaletteSpareShadow31] = p[kPaletteSpareShadow40] =
        p[kPaletteShadow];
    p[kPaletteSpareFace30] = p[kPaletteFace];
    p[kPaletteGraphSeparator] = p[kPaletteFace];
    p[kPaletteLabelBandStart] = b(k + 0.3, 0);
    p[kPaletteLabelBandEnd] = b(0, 0);
    p[kPaletteMenuColumnStart] = p[kPaletteLabelBandStart];
    p[kPaletteMenuColumnEnd] = p[kPaletteLabelBandEnd];
    p[kPaletteMenuBackground] = b(k + 0.4, -0.25);
    p[kPaletteHotTop] = f(k + 0.3, 0);
    p[kPaletteHotBottom] = f(0, 0);
    p[kPalettePressedTop] = f(k + 0.4, 0);
    p[kPalettePressedBottom] = f(k + 0.2, 0);
    p[kPaletteRowFrame] = b(k - 0.5, -0.5);
  } else {
    p[kPaletteFace] = sys.button_face;
    p[kPaletteLightEdge] = sys.light_3d;
    p[kPaletteMenuLightBorder] = sys.button_highlight;
    p[kPaletteShadow] = sys.button_shadow;
    p[kPaletteDeepShadow] = p[kPaletteShadow];
    p[kPaletteBrightEdge] = p[kPaletteMenuLightBorder];
    p[kPaletteSpareLight28] = p[kPaletteSpareLight32] = p[kPaletteSpareLight39] =
        p[kPaletteMenuLightBorder];
    p[kPaletteSpareShadow29] = p[kPaletteSpareShadow31] = p[kPaletteSpareShadow40] =
        p[kPaletteShadow];
    p[kPaletteSpareFace30] = p[kPaletteGraphSeparator] = p[kPaletteLabelBandStart] =
        p[kPaletteLabelBandEnd] = p[kPaletteMenuColumnStart] = p[kPaletteMenuColumnEnd] =
            sys.button_face;
    // A menu colour equal to the face would hide the menu against the face.
    p[kPaletteMenuBackground] = sys.menu == sys.button_face ? sys.button_highlight : sys.menu;
    p[kPaletteHotTop] = p[kPaletteHotBottom] =
        BlendColour(0.75, sys.active_caption, sys.button_face);
    p[kPalettePressedTop] = p[kPalettePressedBottom] =
        BlendColour(0.85, sys.active_caption, sys.button_face);
    p[kPaletteRowFrame] = sys.active_caption;
  }
  p[kPaletteButtonFace] = sys.button_face;
  p[kPaletteButtonLight] = AdjustColour(sys.button_face, 0, k + 0.4, -0.2);
  p[kPaletteButtonDark] = AdjustColour(sys.button_face, 0, k - 0.2, -0.6);
  if (!(sys.has_gradient_fill && in.scheme != 0)) {
    p[kPaletteButtonLight] = sys.button_highlight;
    p[kPaletteButtonDark] = sys.button_shadow;
  }
  return p;
}

}  // namespace framework
