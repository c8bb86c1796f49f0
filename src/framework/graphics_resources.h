// Fonts, the colour palette and the small off-screen surface the framework draws
// with.
#pragma once

#include <windows.h>

#include "framework/palette.h"
#include "platform/win32/win32_handle.h"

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

  HFONT NormalFont() const { return normal_font_.Get(); }
  HFONT BoldFont() const { return bold_font_.Get(); }
  HFONT VerticalFont() const { return vertical_font_.Get(); }
  Colour Entry(int index) const { return palette_[index]; }
  const Palette& Entries() const { return palette_; }
  bool HasGradientFill() const { return gradient_fill_ != nullptr; }
  bool Themed() const { return themed_; }
  HDC SurfaceDc() const { return surface_dc_.Get(); }
  void* SurfaceBits() const { return surface_bits_; }

 private:
  using GradientFillFunction = BOOL(WINAPI*)(HDC, PTRIVERTEX, ULONG, PVOID, ULONG, ULONG);

  SystemColours ReadSystemColours();

  platform::ScopedFont normal_font_;
  platform::ScopedFont bold_font_;
  platform::ScopedFont vertical_font_;
  Palette palette_{};
  GradientFillFunction gradient_fill_ = nullptr;
  platform::ScopedLibrary gradient_library_;
  // In this order, so that the bitmap is selected out before the surface and
  // the bitmap go.
  platform::ScopedBitmap surface_bitmap_;
  platform::ScopedMemoryDc surface_dc_;
  platform::ScopedSelection surface_selection_;
  void* surface_bits_ = nullptr;
  bool themed_ = false;
};

}  // namespace framework
