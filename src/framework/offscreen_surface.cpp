#include "framework/offscreen_surface.h"

namespace framework {

HDC OffscreenSurface::Prepare(HDC target, int width, int height) {
  if (width < 1) width = 1;
  if (height < 1) height = 1;
  if (dc_.Get() && width <= width_ && height <= height_) return dc_.Get();
  selection_.Restore();
  bitmap_.Reset();
  dc_.Reset(::CreateCompatibleDC(target));
  if (!dc_.Get()) return nullptr;
  // Grown with some room, so that sizing a window by its corner does not remake
  // the surface at every step.
  width_ = width + width / 4;
  height_ = height + height / 4;
  bitmap_.Reset(::CreateCompatibleBitmap(target, width_, height_));
  if (!bitmap_.Get()) {
    dc_.Reset();
    width_ = height_ = 0;
    return nullptr;
  }
  selection_.Select(dc_.Get(), bitmap_.Get());
  return dc_.Get();
}

void OffscreenSurface::CopyTo(HDC target, const RECT& rect) const {
  ::BitBlt(target, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, dc_.Get(),
           rect.left, rect.top, SRCCOPY);
}

}  // namespace framework
