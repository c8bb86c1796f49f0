/*
 * Makes and releases the GDI objects the framework draws with and turns the system's colours into
 * its palette. Create loads the gradient routine before it computes the palette, because
 * ReadSystemColours records whether that routine was found. ComputePalette can also run alone
 * later, to pick up changed system colours or another scheme. Destroy takes the objects down in
 * the order their dependencies require.
 */
#include "framework/graphics_resources.h"

#include "platform/win32/win32_handle.h"

namespace framework {
namespace {

// Theme functions, loaded at run time where the system has them.
using IsThemeActiveFunction = BOOL(WINAPI*)();
using OpenThemeDataFunction = HANDLE(WINAPI*)(HWND, LPCWSTR);
using CloseThemeDataFunction = HRESULT(WINAPI*)(HANDLE);
using GetThemeSysColorFunction = COLORREF(WINAPI*)(HANDLE, int);

// Starts from the user's menu font, or the stock GUI font when the metrics cannot be read. A
// weight or precision of 0 keeps the value of that base font. The caller owns the returned font.
HFONT MakeMenuFont(LONG weight, LONG escapement, BYTE out_precision) {
  NONCLIENTMETRICSA metrics{};
  metrics.cbSize = sizeof(metrics);
  LOGFONTA font{};
  if (::SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0))
    font = metrics.lfMenuFont;
  else
    ::GetObjectA(::GetStockObject(DEFAULT_GUI_FONT), sizeof(font), &font);
  if (weight) font.lfWeight = weight;
  // Both angles are in tenths of a degree, counted anticlockwise, so -900 turns the text a quarter
  // turn clockwise and it reads downwards.
  font.lfEscapement = escapement;
  font.lfOrientation = escapement;
  if (out_precision) font.lfOutPrecision = out_precision;
  return ::CreateFontIndirectA(&font);
}

}  // namespace

SystemColours GraphicsResources::ReadSystemColours() {
  SystemColours s;
  s.active_caption = ::GetSysColor(COLOR_ACTIVECAPTION);
  s.inactive_caption = ::GetSysColor(COLOR_INACTIVECAPTION);
  s.has_gradient_fill = gradient_fill_ != nullptr;
  s.button_face = ::GetSysColor(COLOR_BTNFACE);
  s.light_3d = ::GetSysColor(COLOR_3DLIGHT);
  s.button_highlight = ::GetSysColor(COLOR_BTNHIGHLIGHT);
  s.button_shadow = ::GetSysColor(COLOR_BTNSHADOW);
  s.menu = ::GetSysColor(COLOR_MENU);
  s.menu_text = ::GetSysColor(COLOR_MENUTEXT);
  s.window = ::GetSysColor(COLOR_WINDOW);
  s.highlight = ::GetSysColor(COLOR_HIGHLIGHT);
  s.highlight_text = ::GetSysColor(COLOR_HIGHLIGHTTEXT);

  // Cleared first, so that a palette computed after themes were turned off does not keep the old
  // answer.
  themed_ = false;
  if (platform::ScopedLibrary theme{::LoadLibraryA("UxTheme.dll")}) {
    auto is_active = platform::ProcAddress<IsThemeActiveFunction>(theme.Get(), "IsThemeActive");
    auto open = platform::ProcAddress<OpenThemeDataFunction>(theme.Get(), "OpenThemeData");
    auto close = platform::ProcAddress<CloseThemeDataFunction>(theme.Get(), "CloseThemeData");
    auto colour = platform::ProcAddress<GetThemeSysColorFunction>(theme.Get(), "GetThemeSysColor");
    // If this test or the opening of the theme data fails, the GetSysColor values above stay and
    // the unthemed block below supplies the gradient colours.
    if (is_active && open && colour && is_active()) {
      if (HANDLE data = open(nullptr, L"WINDOW")) {
        s.active_caption = colour(data, COLOR_ACTIVECAPTION);
        s.inactive_caption = colour(data, COLOR_INACTIVECAPTION);
        s.gradient_active = colour(data, COLOR_GRADIENTACTIVECAPTION);
        s.gradient_inactive = colour(data, COLOR_GRADIENTINACTIVECAPTION);
        s.themed = true;
        themed_ = true;
        if (close) close(data);
      }
    }
  }
  if (!s.themed) {
    BOOL gradients = FALSE;
    ::SystemParametersInfoA(SPI_GETGRADIENTCAPTIONS, 0, &gradients, 0);
    s.gradient_captions = gradients != FALSE;
    if (s.gradient_captions) {
      s.gradient_active = ::GetSysColor(COLOR_GRADIENTACTIVECAPTION);
      s.gradient_inactive = ::GetSysColor(COLOR_GRADIENTINACTIVECAPTION);
    }
  }
  return s;
}

int GraphicsResources::Create(uint8_t& scheme, const std::array<Colour, 4>& custom_colours) {
  gradient_library_.Reset(::LoadLibraryA("Msimg32.dll"));
  gradient_fill_ =
      platform::ProcAddress<GradientFillFunction>(gradient_library_.Get(), "GradientFill");
  normal_font_.Reset(MakeMenuFont(0, 0, 0));
  bold_font_.Reset(MakeMenuFont(600, 0, 0));
  vertical_font_.Reset(MakeMenuFont(400, -900, OUT_TT_ONLY_PRECIS));

  surface_dc_.Reset(::CreateCompatibleDC(platform::ScopedWindowDc(nullptr).Get()));
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = 16;
  info.bmiHeader.biHeight = -16;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  // The bitmap owns the pixel memory: surface_bits_ points at 16 * 16 * 4 = 1024 bytes that last
  // only as long as the bitmap.
  surface_bitmap_.Reset(
      ::CreateDIBSection(surface_dc_.Get(), &info, DIB_RGB_COLORS, &surface_bits_, nullptr, 0));
  surface_selection_.Select(surface_dc_.Get(), surface_bitmap_.Get());

  ComputePalette(scheme, custom_colours);
  return 0;
}

void GraphicsResources::ComputePalette(uint8_t& scheme,
                                       const std::array<Colour, 4>& custom_colours) {
  SystemColours system = ReadSystemColours();
  scheme = ResolveScheme(scheme, system.themed);
  PaletteInputs inputs;
  inputs.scheme = scheme;
  inputs.custom_background = custom_colours[0];
  inputs.custom_focus = custom_colours[2];
  inputs.custom_text = custom_colours[3];
  // The qualifier is needed: inside the class the plain name finds this method and not the free
  // function.
  palette_ = framework::ComputePalette(inputs, system);
}

void GraphicsResources::DrawGradient(HDC dc, Colour first, Colour second, const RECT& rect,
                                     bool vertical) const {
  if (!gradient_fill_) {
    platform::ScopedBrush brush(::CreateSolidBrush(BlendColour(0.5, first, second)));
    ::FillRect(dc, &rect, brush.Get());
    return;
  }
  TRIVERTEX vertices[2] = {};
  vertices[0].x = rect.left;
  vertices[0].y = rect.top;
  // Vertex channels are 16 bits wide and the 8-bit value goes in the high byte: 0x80 becomes
  // 0x8000.
  vertices[0].Red = static_cast<COLOR16>(GetRValue(first) << 8);
  vertices[0].Green = static_cast<COLOR16>(GetGValue(first) << 8);
  vertices[0].Blue = static_cast<COLOR16>(GetBValue(first) << 8);
  vertices[1].x = rect.right;
  vertices[1].y = rect.bottom;
  vertices[1].Red = static_cast<COLOR16>(GetRValue(second) << 8);
  vertices[1].Green = static_cast<COLOR16>(GetGValue(second) << 8);
  vertices[1].Blue = static_cast<COLOR16>(GetBValue(second) << 8);
  // One rectangle, given by the indices of its upper left and lower right vertices.
  GRADIENT_RECT gradient = {0, 1};
  gradient_fill_(dc, vertices, 2, &gradient, 1,
                 vertical ? GRADIENT_FILL_RECT_V : GRADIENT_FILL_RECT_H);
}

void GraphicsResources::Destroy() {
  // The bitmap has to leave the DC first, since GDI does not delete a bitmap that is still
  // selected.
  surface_selection_.Restore();
  surface_dc_.Reset();
  surface_bitmap_.Reset();
  surface_bits_ = nullptr;
  normal_font_.Reset();
  bold_font_.Reset();
  vertical_font_.Reset();
  // The pointer leads into the library, so it is cleared before the library goes.
  gradient_fill_ = nullptr;
  gradient_library_.Reset();
}

}  // namespace framework
