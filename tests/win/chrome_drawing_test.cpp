// Disabled icons and the caption-less frame, drawn and read back under Wine.
#include "framework/chrome_drawing.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <vector>

#include "framework/chrome_rules.h"

namespace {

using framework::Colour;

constexpr Colour kLight = 0xD0E0F0;
constexpr Colour kDark = 0x102040;

enum class IconKind { kAlpha, kMask, kMonochrome };

struct SourceIcon {
  int width, height;
  IconKind kind;
};

bool IsSideColumn(const SourceIcon& icon, int x) {
  return x == 0 || x == icon.width - 1;
}

// Colour pixels of a test icon, 0xAARRGGBB: a brightness ramp (black and white
// for a monochrome icon) with a transparent column at each side; the alpha icon
// also has one half-transparent pixel. Only the alpha icon uses the alpha byte.
std::vector<uint32_t> SourcePixels(const SourceIcon& icon) {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < icon.height; ++y)
    for (int x = 0; x < icon.width; ++x) {
      uint32_t level = static_cast<uint32_t>(x * 255 / (icon.width - 1));
      uint32_t rgb = (level << 16) | ((255 - level) / 3 << 8) | (level * y / icon.height);
      if (icon.kind == IconKind::kMonochrome) rgb = level >= 128 ? 0xFFFFFF : 0;
      if (IsSideColumn(icon, x)) {
        pixels.push_back(icon.kind == IconKind::kAlpha ? rgb : 0);
      } else if (icon.kind == IconKind::kAlpha) {
        pixels.push_back((x == 3 && y == 2 ? 0x80000000 : 0xFF000000) | rgb);
      } else {
        pixels.push_back(rgb);
      }
    }
  return pixels;
}

// A monochrome bitmap `rows` high whose bits are set where `set` says.
template <typename Predicate>
HBITMAP MakeMonochrome(int width, int rows, Predicate set) {
  int stride = (width + 15) / 16 * 2;
  std::vector<uint8_t> bits(static_cast<size_t>(stride) * rows, 0);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < width; ++x)
      if (set(x, y)) bits[static_cast<size_t>(y) * stride + x / 8] |= 0x80 >> (x % 8);
  return ::CreateBitmap(width, rows, 1, 1, bits.data());
}

HICON MakeIcon(const SourceIcon& icon, const std::vector<uint32_t>& pixels) {
  HBITMAP colour = nullptr, mask = nullptr;
  if (icon.kind == IconKind::kMonochrome) {
    // The AND rows above the XOR rows, which are set for white.
    mask = MakeMonochrome(icon.width, icon.height * 2, [&](int x, int y) {
      return y < icon.height ? IsSideColumn(icon, x)
                             : pixels[(y - icon.height) * icon.width + x] != 0;
    });
  } else {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = icon.width;
    info.bmiHeader.biHeight = -icon.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    colour = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!colour) return nullptr;
    std::copy(pixels.begin(), pixels.end(), static_cast<uint32_t*>(bits));
    // With alpha the mask stays clear; without, its bits mark the side columns.
    mask = MakeMonochrome(icon.width, icon.height, [&](int x, int) {
      return icon.kind == IconKind::kMask && IsSideColumn(icon, x);
    });
  }
  ICONINFO made{};
  made.fIcon = TRUE;
  made.hbmColor = colour;
  made.hbmMask = mask;
  HICON result = ::CreateIconIndirect(&made);
  if (colour) ::DeleteObject(colour);
  ::DeleteObject(mask);
  return result;
}

// A bitmap's pixels as 0xAARRGGBB, rows top-down, with its size.
bool ReadBitmap(HBITMAP bitmap, int& width, int& height, std::vector<uint32_t>& pixels) {
  BITMAP shape{};
  if (!bitmap || !::GetObjectA(bitmap, sizeof(shape), &shape)) return false;
  width = shape.bmWidth;
  height = shape.bmHeight;
  pixels.assign(static_cast<size_t>(width) * height, 0);
  BITMAPINFO request{};
  request.bmiHeader.biSize = sizeof(request.bmiHeader);
  request.bmiHeader.biWidth = width;
  request.bmiHeader.biHeight = -height;
  request.bmiHeader.biPlanes = 1;
  request.bmiHeader.biBitCount = 32;
  request.bmiHeader.biCompression = BI_RGB;
  HDC screen = ::GetDC(nullptr);
  int rows = ::GetDIBits(screen, bitmap, 0, height, pixels.data(), &request, DIB_RGB_COLORS);
  ::ReleaseDC(nullptr, screen);
  return rows == height;
}

struct ReadBack {
  int width = 0, height = 0, mask_width = 0, mask_height = 0;
  std::vector<uint32_t> colour, mask;  // mask pixels are white where transparent
};

bool ReadIcon(HICON icon, ReadBack& out) {
  ICONINFO info{};
  if (!::GetIconInfo(icon, &info)) return false;
  bool ok = ReadBitmap(info.hbmColor, out.width, out.height, out.colour) &&
            ReadBitmap(info.hbmMask, out.mask_width, out.mask_height, out.mask);
  if (info.hbmColor) ::DeleteObject(info.hbmColor);
  if (info.hbmMask) ::DeleteObject(info.hbmMask);
  return ok;
}

TEST(ChromeDrawing, DisabledIconKeepsSizeTransparencyAndAlpha) {
  const SourceIcon sources[] = {
      {16, 16, IconKind::kAlpha}, {20, 12, IconKind::kMask}, {18, 16, IconKind::kMonochrome}};
  for (const SourceIcon& source : sources) {
    SCOPED_TRACE(static_cast<int>(source.kind));
    std::vector<uint32_t> pixels = SourcePixels(source);
    HICON normal = MakeIcon(source, pixels);
    ASSERT_NE(normal, nullptr);
    HICON disabled = framework::MakeDisabledIcon(normal, kLight, kDark);
    ASSERT_NE(disabled, nullptr);

    // What the derivation should give: icons without alpha count as fully
    // opaque where their mask is clear.
    std::vector<uint32_t> expected = pixels;
    if (source.kind != IconKind::kAlpha)
      for (size_t i = 0; i < expected.size(); ++i)
        if (!IsSideColumn(source, static_cast<int>(i) % source.width)) expected[i] |= 0xFF000000;
    framework::DeriveDisabledPixels(expected.data(), static_cast<int>(expected.size()), kLight,
                                    kDark);

    ReadBack back;
    ASSERT_TRUE(ReadIcon(disabled, back));
    EXPECT_EQ(back.width, source.width);
    EXPECT_EQ(back.height, source.height);
    EXPECT_EQ(back.mask_width, source.width);
    ASSERT_EQ(back.mask_height, source.height);  // also for a monochrome source
    const std::vector<uint32_t>& read = back.colour;
    ASSERT_EQ(read.size(), expected.size());
    for (size_t i = 0; i < read.size(); ++i) {
      bool side = IsSideColumn(source, static_cast<int>(i) % source.width);
      if (side) {
        EXPECT_EQ(read[i] >> 24, 0u) << i;  // still transparent
      } else {
        EXPECT_EQ(read[i], expected[i]) << i;
      }
      // The mask is the source's: clear for the alpha icon, else the side columns.
      bool masked = side && source.kind != IconKind::kAlpha;
      EXPECT_EQ(back.mask[i] & 0xFFFFFF, masked ? 0xFFFFFFu : 0u) << i;
    }
    // The ramp runs from the dark end to the light end across the icon.
    size_t row = static_cast<size_t>(source.width);
    EXPECT_LT(read[row + 1] & 0xFF0000, read[2 * row - 2] & 0xFF0000);
    if (source.kind == IconKind::kAlpha) {
      EXPECT_EQ(read[2 * row + 3] >> 24, 0x80u);
    }

    ::DestroyIcon(disabled);
    ::DestroyIcon(normal);
  }
  EXPECT_EQ(framework::MakeDisabledIcon(nullptr, kLight, kDark), nullptr);
}

// A window procedure that paints the frame the way the framework does on
// WM_NCPAINT of a caption-less window.
struct FrameState {
  bool active = true;
  framework::Palette palette{};
} g_frame;

LRESULT CALLBACK FrameProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCPAINT) {
    framework::PaintCaptionlessFrame(window, g_frame.active, g_frame.palette);
    return 0;
  }
  return ::DefWindowProcA(window, message, wparam, lparam);
}

TEST(ChromeDrawing, CaptionlessFrameRingsTakeTheBandShades) {
  for (int entry = 0; entry < framework::kPaletteEntries; ++entry)
    g_frame.palette[entry] = RGB(entry * 4, 250 - entry * 3, 30 + entry * 2);
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = FrameProc;
  window_class.hInstance = ::GetModuleHandleA(nullptr);
  window_class.hbrBackground = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
  window_class.lpszClassName = "ChromeFrameTest";
  ASSERT_TRUE(::RegisterClassA(&window_class));
  HWND window = ::CreateWindowExA(WS_EX_TOPMOST, "ChromeFrameTest", "",
                                  WS_POPUP | WS_DLGFRAME | WS_THICKFRAME, 100, 100, 200, 120,
                                  nullptr, nullptr, ::GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  ::ShowWindow(window, SW_SHOWNOACTIVATE);
  ::UpdateWindow(window);

  int cx = ::GetSystemMetrics(SM_CXFRAME), cy = ::GetSystemMetrics(SM_CYFRAME);
  ASSERT_GE(cx, 1);
  ASSERT_GE(cy, 1);
  RECT bounds;
  ::GetWindowRect(window, &bounds);
  int width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
  for (bool active : {true, false}) {
    SCOPED_TRACE(active ? "active" : "inactive");
    g_frame.active = active;
    ::RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    // Once more after the client's paint, which would cover anything the frame
    // spilled into the client area.
    framework::PaintCaptionlessFrame(window, active, g_frame.palette);
    HDC dc = ::GetWindowDC(window);
    auto entry_at = [&](int x, int y) {
      COLORREF colour = ::GetPixel(dc, x, y);
      for (int entry = 0; entry < framework::kPaletteEntries; ++entry)
        if (g_frame.palette[entry] == colour) return entry;
      return -1;
    };
    // The outer ring in the first shade of each band.
    EXPECT_EQ(entry_at(width / 2, 0), active ? 10 : 18);
    EXPECT_EQ(entry_at(0, height / 2), active ? 10 : 18);
    EXPECT_EQ(entry_at(width / 2, height - 1), active ? 14 : 22);
    EXPECT_EQ(entry_at(width - 1, height / 2), active ? 14 : 22);
    // Every ring inwards, and nothing painted past the frame.
    for (int ring = 0; ring < cy; ++ring) {
      framework::FrameRingEntries e = framework::FrameRingEntriesOf(ring, cy, active);
      EXPECT_EQ(entry_at(width / 2, ring), e.top_left) << ring;
      EXPECT_EQ(entry_at(width / 2, height - 1 - ring), e.bottom_right) << ring;
    }
    for (int ring = 0; ring < cx; ++ring) {
      framework::FrameRingEntries e = framework::FrameRingEntriesOf(ring, cx, active);
      EXPECT_EQ(entry_at(ring, height / 2), e.top_left) << ring;
      EXPECT_EQ(entry_at(width - 1 - ring, height / 2), e.bottom_right) << ring;
    }
    // Corners: an outer ring's edge runs past the inner rings of the other
    // direction, and the dark edges own the top-right and bottom-left pixels.
    EXPECT_EQ(entry_at(0, cy - 1), active ? 10 : 18);
    EXPECT_EQ(entry_at(cx - 1, 0), active ? 10 : 18);
    EXPECT_EQ(entry_at(width - 1, 0), active ? 14 : 22);
    EXPECT_EQ(entry_at(0, height - 1), active ? 14 : 22);
    EXPECT_EQ(::GetPixel(dc, cx, height / 2), RGB(0, 0, 0));
    EXPECT_EQ(::GetPixel(dc, width / 2, cy), RGB(0, 0, 0));
    ::ReleaseDC(window, dc);
  }
  ::DestroyWindow(window);
  ::UnregisterClassA("ChromeFrameTest", ::GetModuleHandleA(nullptr));
}

}  // namespace
