// The framework's built-in command images, drawn here as 16 x 16 pixel art and
// turned into icons at start.
#include "framework/framework_images.h"

#include <cstring>

#include "framework/window_menu.h"
#include "platform/win32/win32_handle.h"

namespace framework {
namespace {

struct Drawing {
  uint16_t id;
  const char* rows[16];
};

// '.' transparent, 'k' dark outline, 'w' white, 'b' blue, 'y' yellow, 'g' grey.
constexpr Drawing kDrawings[] = {
    {kCmdAlwaysOnTop,  // Always on Top: a pin
     {"................", ".....kkkkkk.....", ".....kbbbbk.....", ".....kbbbbk.....",
      ".....kbbbbk.....", ".....kbbbbk.....", "....kkbbbbkk....", "...kbbbbbbbbk...",
      "...kkkkkkkkkk...", ".......kk.......", ".......kk.......", ".......kk.......",
      ".......kk.......", "........k.......", "................", "................"}},
    {kCmdShowOnTaskbar,  // Show on Taskbar: a window above a bar
     {"................", "..kkkkkkkkkkkk..", "..kbbbbbbbbbbk..", "..kwwwwwwwwwwk..",
      "..kwwwwwwwwwwk..", "..kwwwwwwwwwwk..", "..kwwwwwwwwwwk..", "..kkkkkkkkkkkk..",
      "................", "................", "kkkkkkkkkkkkkkkk", "kbbkggggggggggk.",
      "kbbkggggggggggk.", "kkkkkkkkkkkkkkkk", "................", "................"}},
    {kMenuCaption,  // Caption: a window with a thick title bar
     {"................", ".kkkkkkkkkkkkkk.", ".kbbbbbbbbbbbbk.", ".kbbbbbbbbbwbwk.",
      ".kbbbbbbbbbbbbk.", ".kkkkkkkkkkkkkk.", ".kwwwwwwwwwwwwk.", ".kwwwwwwwwwwwwk.",
      ".kwwwwwwwwwwwwk.", ".kwwwwwwwwwwwwk.", ".kwwwwwwwwwwwwk.", ".kwwwwwwwwwwwwk.",
      ".kwwwwwwwwwwwwk.", ".kkkkkkkkkkkkkk.", "................", "................"}},
    {kMenuColour,  // Color: three swatches
     {"................", "................", ".kkkk.kkkk.kkkk.", ".kbbk.kyyk.kggk.",
      ".kbbk.kyyk.kggk.", ".kbbk.kyyk.kggk.", ".kkkk.kkkk.kkkk.", "................",
      ".kkkk.kkkk.kkkk.", ".kyyk.kggk.kbbk.", ".kyyk.kggk.kbbk.", ".kyyk.kggk.kbbk.",
      ".kkkk.kkkk.kkkk.", "................", "................", "................"}},
    {kMenuLock,  // Lock: a padlock
     {"................", ".....kkkkkk.....", "....kk....kk....", "....k......k....",
      "....k......k....", "....k......k....", "..kkkkkkkkkkkk..", "..kyyyyyyyyyyk..",
      "..kyyyyyyyyyyk..", "..kyyyykkyyyyk..", "..kyyyykkyyyyk..", "..kyyyyyyyyyyk..",
      "..kyyyyyyyyyyk..", "..kkkkkkkkkkkk..", "................", "................"}},
};

uint32_t PixelOf(char c) {
  switch (c) {  // 0xAARRGGBB
    case 'k':
      return 0xFF202020;
    case 'w':
      return 0xFFFFFFFF;
    case 'b':
      return 0xFF2F6FC8;
    case 'y':
      return 0xFFF0C030;
    case 'g':
      return 0xFFA0A0A0;
    default:
      return 0;
  }
}

}  // namespace

HICON MakeFrameworkIcon(uint16_t image_id) {
  const Drawing* drawing = nullptr;
  for (const Drawing& d : kDrawings)
    if (d.id == image_id) drawing = &d;
  if (!drawing) return nullptr;

  BITMAPV5HEADER header{};
  header.bV5Size = sizeof(header);
  header.bV5Width = 16;
  header.bV5Height = -16;
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  platform::ScopedWindowDc screen(nullptr);
  platform::ScopedBitmap colour(::CreateDIBSection(
      screen.Get(), reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!colour) return nullptr;
  auto* pixels = static_cast<uint32_t*>(bits);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) pixels[y * 16 + x] = PixelOf(drawing->rows[y][x]);
  // The mask is all zero: the alpha channel alone says what is transparent.
  uint8_t mask_bits[32] = {};
  platform::ScopedBitmap mask(::CreateBitmap(16, 16, 1, 1, mask_bits));
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = colour.Get();
  info.hbmMask = mask.Get();
  return ::CreateIconIndirect(&info);  // copies both bitmaps
}

}  // namespace framework
