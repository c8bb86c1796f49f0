// Fonts, the colour palette and the small off-screen surface the framework draws
// with.
#pragma once

#include <windows.h>

#include "framework/palette.h"

namespace framework {

class GraphicsResources {
 public:
  GraphicsResources() = default;
  ~GraphicsResources() { Destroy(); }
  GraphicsResources(const GraphicsResources&) = delete;
  GraphicsResources& operator=(const GraphicsResources&) = delete;

  // Loads the gradient routine, makes the fonts and the surface, computes the
  // palette for the stored scheme (0xFF resolved and written back). Returns 0.
  int Create(uint8_t& scheme, const std::array<Colour, 4>& custom_colours);
  void ComputePalette(uint8_t& scheme, const std::array<Colour, 4>& custom_colours);
  void Destroy();

  // A two-colour gradient; a solid blend where the system has no gradient routine.
  void DrawGradient(HDC dc, Colour first, Colour second, const RECT& rect, bool vertical) const;

  HFONT NormalFont() const { return normal_font_; }
  HFONT BoldFont() const { return bold_font_; }
  HFONT VerticalFont() const { return vertical_font_; }
  Colour Entry(int index) const { return palette_[index]; }
  const Palette& Entries() const { return palette_; }
  bool HasGradientFill() const { return gradient_fill_ != nullptr; }
  bool Themed() const { return themed_; }
  HDC SurfaceDc() const { return surface_dc_; }
  void* SurfaceBits() const { return surface_bits_; }

 private:
  using GradientFillFunction = BOOL(WINAPI*)(HDC, PTRIVERTEX, ULONG, PVOID, ULONG, ULONG);

  SystemColours ReadSystemColours();

  HFONT normal_font_ = nullptr;
  HFONT bold_font_ = nullptr;
  HFONT vertical_font_ = nullptr;
  Palette palette_{};
  GradientFillFunction gradient_fill_ = nullptr;
  HMODULE gradient_library_ = nullptr;
  HDC surface_dc_ = nullptr;
  HBITMAP surface_bitmap_ = nullptr;
  HGDIOBJ surface_previous_ = nullptr;
  void* surface_bits_ = nullptr;
  bool themed_ = false;
};

}  // namespace framework
