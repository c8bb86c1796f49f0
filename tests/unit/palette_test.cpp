#include "framework/palette.h"

#include <gtest/gtest.h>

using namespace framework;

TEST(Palette, ColourArithmetic) {
  EXPECT_EQ(AdjustColour(0xFFFFFF, 0, 0.4, 0), 0xFFFFFFu);  // lightness clamps at 255
  EXPECT_EQ(AdjustColour(0x000000, 0, 0.4, 0), 0x000000u);  // factors scale, never add
  EXPECT_EQ(BlendColour(0.5, 0x000000, 0x0A0A0A), 0x050505u);
  PackedHsl red = ToPackedHsl(0x0000FF);
  EXPECT_EQ(red.hue, 0);
  EXPECT_EQ(red.saturation, 255);
  EXPECT_EQ(red.lightness, 127);
  EXPECT_EQ(ToPackedHsl(0xFF0000).hue, 170);  // blue: 240 degrees
}

TEST(Palette, SchemeColumns) {
  SystemColours sys;
  sys.active_caption = 0x6A240A;
  sys.button_face = 0xC0C0C0;
  sys.button_highlight = 0xFFFFFF;
  sys.button_shadow = 0x808080;
  sys.menu = 0xC0C0C0;
  sys.has_gradient_fill = true;
  PaletteInputs custom;
  custom.scheme = 2;  // black custom background: everything derived from it is black
  Palette p = ComputePalette(custom, sys);
  for (int entry : {0, 1, 2, 3, 26, 27, 33, 34, 38, 45}) EXPECT_EQ(p[entry], 0u) << entry;

  PaletteInputs none;
  none.scheme = 0;
  p = ComputePalette(none, sys);
  EXPECT_EQ(p[0], 0xC0C0C0u);
  EXPECT_EQ(p[38], 0xFFFFFFu);  // menu equals button face: the highlight instead
  EXPECT_EQ(p[45], 0x6A240Au);

  // Without the gradient routine the scheme entries are system colours too.
  sys.has_gradient_fill = false;
  PaletteInputs standard;
  standard.scheme = 1;
  EXPECT_EQ(ComputePalette(standard, sys)[3], 0x808080u);

  EXPECT_EQ(ResolveScheme(0xFF, true), 1);
  EXPECT_EQ(ResolveScheme(0xFF, false), 0);
  EXPECT_EQ(ResolveScheme(2, false), 2);
}
