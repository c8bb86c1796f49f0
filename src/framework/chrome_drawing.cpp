#include "framework/chrome_drawing.h"

#include <algorithm>
#include <vector>

#include "framework/chrome_rules.h"
#include "platform/win32/win32_handle.h"

namespace framework {
namespace {

using platform::ScopedBitmap;
using platform::ScopedWindowDc;

BITMAPINFO TopDown32BitInfo(int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

// The bitmap's pixels as 0xAARRGGBB, rows top-down; false when they cannot be read.
bool ReadPixels(HBITMAP bitmap, int width, int height, std::vector<uint32_t>& pixels) {
  pixels.assign(static_cast<size_t>(width) * height, 0);
  BITMAPINFO info = TopDown32BitInfo(width, height);
  ScopedWindowDc screen(nullptr);
  if (!screen) return false;
  int rows = ::GetDIBits(screen.Get(), bitmap, 0, static_cast<UINT>(height), pixels.data(), &info,
                         DIB_RGB_COLORS);
  return rows == height;
}

// A monochrome bitmap with a set bit where `transparent` says so.
HBITMAP MakeMask(int width, int height, const std::vector<bool>& transparent) {
  int stride = (width + 15) / 16 * 2;  // rows of a bitmap are word-aligned
  std::vector<uint8_t> bits(static_cast<size_t>(stride) * height, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (transparent[static_cast<size_t>(y) * width + x])
        bits[static_cast<size_t>(y) * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  return ::CreateBitmap(width, height, 1, 1, bits.data());
}

// Fills a rectangle with one colour without making a brush.
void FillSolid(HDC dc, int left, int top, int right, int bottom, COLORREF colour) {
  if (right <= left || bottom <= top) return;
  RECT rect = {left, top, right, bottom};
  ::SetBkColor(dc, colour);
  ::ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
}

}  // namespace

HICON MakeDisabledIcon(HICON normal, Colour light, Colour dark) {
  if (!normal) return nullptr;
  ICONINFO source{};
  if (!::GetIconInfo(normal, &source)) return nullptr;
  // GetIconInfo hands out copies of both bitmaps.
  ScopedBitmap source_colour(source.hbmColor);
  ScopedBitmap source_mask(source.hbmMask);

  BITMAP mask_shape{};
  if (!source.hbmMask || !::GetObjectA(source.hbmMask, sizeof(mask_shape), &mask_shape))
    return nullptr;
  // A monochrome icon has no colour bitmap; its mask holds the AND rows above
  // the XOR rows that carry its black and white.
  bool monochrome = source.hbmColor == nullptr;
  int width = mask_shape.bmWidth;
  int height = monochrome ? mask_shape.bmHeight / 2 : mask_shape.bmHeight;
  int colour_bits = 1;
  if (!monochrome) {
    BITMAP colour_shape{};
    if (!::GetObjectA(source.hbmColor, sizeof(colour_shape), &colour_shape)) return nullptr;
    width = colour_shape.bmWidth;
    height = colour_shape.bmHeight;
    colour_bits = colour_shape.bmBitsPixel;
  }
  if (width <= 0 || height <= 0) return nullptr;
  size_t count = static_cast<size_t>(width) * height;

  std::vector<uint32_t> mask_pixels, pixels;
  if (!ReadPixels(source.hbmMask, width, monochrome ? height * 2 : height, mask_pixels))
    return nullptr;
  if (monochrome)
    pixels.assign(mask_pixels.begin() + static_cast<ptrdiff_t>(count), mask_pixels.end());
  else if (!ReadPixels(source.hbmColor, width, height, pixels))
    return nullptr;

  std::vector<bool> transparent(count);
  for (size_t i = 0; i < count; ++i) transparent[i] = (mask_pixels[i] & 0xFFFFFF) != 0;
  bool has_alpha = colour_bits == 32 && std::any_of(pixels.begin(), pixels.end(),
                                                    [](uint32_t p) { return (p >> 24) != 0; });
  if (!has_alpha)
    for (size_t i = 0; i < count; ++i)
      pixels[i] = (pixels[i] & 0xFFFFFF) | (transparent[i] ? 0u : 0xFF000000u);
  DeriveDisabledPixels(pixels.data(), static_cast<int>(count), light, dark);

  BITMAPINFO info = TopDown32BitInfo(width, height);
  void* bits = nullptr;
  ScopedWindowDc screen(nullptr);
  ScopedBitmap colour(::CreateDIBSection(screen.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!colour || !bits) return nullptr;
  std::copy(pixels.begin(), pixels.end(), static_cast<uint32_t*>(bits));
  ::GdiFlush();

  // The source's own mask fits a colour icon as it is; a monochrome icon's is
  // twice as tall, so its AND rows are made into a mask of their own.
  ScopedBitmap made_mask(monochrome ? MakeMask(width, height, transparent) : nullptr);
  HBITMAP mask = monochrome ? made_mask.Get() : source.hbmMask;
  if (!mask) return nullptr;

  ICONINFO made{};
  made.fIcon = source.fIcon;
  made.xHotspot = source.xHotspot;
  made.yHotspot = source.yHotspot;
  made.hbmMask = mask;
  made.hbmColor = colour.Get();
  return ::CreateIconIndirect(&made);  // copies both bitmaps
}

void PaintCaptionlessFrame(HWND window, bool active, const Palette& palette) {
  RECT bounds;
  if (!::GetWindowRect(window, &bounds)) return;
  int width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
  int cx = ::GetSystemMetrics(SM_CXFRAME), cy = ::GetSystemMetrics(SM_CYFRAME);
  ScopedWindowDc window_dc(window, ScopedWindowDc::Area::kWholeWindow);
  HDC dc = window_dc.Get();
  if (!dc) return;
  COLORREF previous = ::GetBkColor(dc);
  for (int ring = 0; ring < std::max(cx, cy); ++ring) {
    // Each edge runs between the rings of the other direction that are already
    // outside it; bottom and right go last and so own the two mixed corners.
    int inset_x = std::min(ring, cx), inset_y = std::min(ring, cy);
    FrameRingEntries across = FrameRingEntriesOf(ring, cy, active);  // top and bottom
    FrameRingEntries down = FrameRingEntriesOf(ring, cx, active);    // left and right
    if (ring < cy)
      FillSolid(dc, inset_x, ring, width - inset_x, ring + 1, palette[across.top_left]);
    if (ring < cx) FillSolid(dc, ring, inset_y, ring + 1, height - inset_y, palette[down.top_left]);
    if (ring < cy)
      FillSolid(dc, inset_x, height - 1 - ring, width - inset_x, height - ring,
                palette[across.bottom_right]);
    if (ring < cx)
      FillSolid(dc, width - 1 - ring, inset_y, width - ring, height - inset_y,
                palette[down.bottom_right]);
  }
  ::SetBkColor(dc, previous);
}

}  // namespace framework
