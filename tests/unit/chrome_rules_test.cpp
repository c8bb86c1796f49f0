#include "framework/chrome_rules.h"

#include <gtest/gtest.h>

#include <vector>

namespace framework {
namespace {

// A 0x00BBGGRR colour as an opaque-less 0x00RRGGBB pixel.
uint32_t PixelOf(Colour c) {
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

TEST(ChromeRules, FrameShadesSpreadFourShadesOverTheThickness) {
  struct Case {
    int thickness;
    std::vector<int> shades;  // ring 0 outwards
  } cases[] = {
      {3, {0, 1, 2}},
      {4, {0, 1, 2, 3}},
      {5, {0, 0, 1, 2, 3}},
      {8, {0, 0, 1, 1, 2, 2, 3, 3}},
  };
  for (const Case& c : cases)
    for (int ring = 0; ring < c.thickness; ++ring)
      EXPECT_EQ(FrameShadeIndex(ring, c.thickness), c.shades[ring])
          << "thickness " << c.thickness << " ring " << ring;
  EXPECT_EQ(FrameShadeIndex(9, 8), 3);  // beyond the frame: the innermost shade
  EXPECT_EQ(FrameShadeIndex(0, 0), 0);  // no frame: no division by zero

  FrameRingEntries outer_active = FrameRingEntriesOf(0, 4, true);
  EXPECT_EQ(outer_active.top_left, 10);
  EXPECT_EQ(outer_active.bottom_right, 14);
  FrameRingEntries inner_inactive = FrameRingEntriesOf(3, 4, false);
  EXPECT_EQ(inner_inactive.top_left, 21);
  EXPECT_EQ(inner_inactive.bottom_right, 25);
  FrameRingEntries middle_inactive = FrameRingEntriesOf(2, 5, false);
  EXPECT_EQ(middle_inactive.top_left, 19);
  EXPECT_EQ(middle_inactive.bottom_right, 23);
}

constexpr Colour kLight = 0xD0E0F0;
constexpr Colour kDark = 0x102040;

TEST(ChromeRules, DisabledPixelsKeepTransparencyAndAlpha) {
  // Transparent pixels stay as they are, whatever colour they carry.
  std::vector<uint32_t> clear = {0x00000000, 0x00FFFFFF, 0x00123456};
  std::vector<uint32_t> before = clear;
  DeriveDisabledPixels(clear.data(), static_cast<int>(clear.size()), kLight, kDark);
  EXPECT_EQ(clear, before);

  // One colour throughout sits at mid-grey: every pixel is the middle blend, with
  // its own alpha, and the transparent one is untouched.
  std::vector<uint32_t> uniform = {0xFF2080C0, 0x802080C0, 0x012080C0, 0x002080C0};
  DeriveDisabledPixels(uniform.data(), static_cast<int>(uniform.size()), kLight, kDark);
  uint32_t middle = PixelOf(BlendColour(0.5, kDark, kLight));
  EXPECT_EQ(uniform[0], 0xFF000000 | middle);
  EXPECT_EQ(uniform[1], 0x80000000 | middle);
  EXPECT_EQ(uniform[2], 0x01000000 | middle);
  EXPECT_EQ(uniform[3], 0x002080C0u);
}

TEST(ChromeRules, DisabledPixelsRunFromDarkToLightByBrightness) {
  // Black and white in equal numbers average to mid-grey: they land on the two
  // ends exactly. Transparent pixels do not pull the average.
  std::vector<uint32_t> ends = {0xFF000000, 0xFFFFFFFF, 0x00000000, 0x00000000, 0x00000000};
  DeriveDisabledPixels(ends.data(), static_cast<int>(ends.size()), kLight, kDark);
  EXPECT_EQ(ends[0], 0xFF000000 | PixelOf(kDark));
  EXPECT_EQ(ends[1], 0xFF000000 | PixelOf(kLight));

  // A mostly white icon is shifted down: its one black pixel clamps at the dark
  // end, its white ones sit at the middle.
  std::vector<uint32_t> bright(9, 0xFFFFFFFF);
  bright[4] = 0xFF000000;
  DeriveDisabledPixels(bright.data(), static_cast<int>(bright.size()), kLight, kDark);
  EXPECT_EQ(bright[4], 0xFF000000 | PixelOf(kDark));
  EXPECT_EQ(bright[0], 0xFF000000 | PixelOf(BlendColour(0.5 + 85.0 / 765, kDark, kLight)));

  // Brighter pixels never come out darker, channel by channel.
  std::vector<uint32_t> ramp;
  for (uint32_t v = 0; v < 256; v += 15) ramp.push_back(0xFF000000 | (v << 16) | (v / 2 << 8) | v);
  DeriveDisabledPixels(ramp.data(), static_cast<int>(ramp.size()), kLight, kDark);
  for (size_t i = 1; i < ramp.size(); ++i)
    for (int shift : {0, 8, 16})
      EXPECT_GE((ramp[i] >> shift) & 0xFF, (ramp[i - 1] >> shift) & 0xFF) << i << " " << shift;
  EXPECT_LT(ramp.front() & 0xFF, ramp.back() & 0xFF);
}

}  // namespace
}  // namespace framework
