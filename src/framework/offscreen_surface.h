// An off-screen picture a window paints into before one copy to the screen, so
// that nothing flickers. Kept between paints and remade only when it grows.
#pragma once

#include <windows.h>

#include "platform/win32/win32_handle.h"

namespace framework {

class OffscreenSurface {
 public:
  OffscreenSurface() = default;
  OffscreenSurface(const OffscreenSurface&) = delete;
  OffscreenSurface& operator=(const OffscreenSurface&) = delete;

  // A memory device context of at least width x height, compatible with target;
  // null when it cannot be made (the caller then paints on target).
  HDC Prepare(HDC target, int width, int height);
  // Copies rect from the surface to the same place on target.
  void CopyTo(HDC target, const RECT& rect) const;

 private:
  // In this order, so that the bitmap is selected out before either goes.
  platform::ScopedBitmap bitmap_;
  platform::ScopedMemoryDc dc_;
  platform::ScopedSelection selection_;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace framework
