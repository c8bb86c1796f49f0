// Small owners for Win32 handles and GDI resources, freeing themselves. None can
// be copied; the single-handle owners can be moved, so that they can live in
// containers and be handed on.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <utility>

namespace platform {

// One handle and the call that frees it; null means none.
template <typename Handle, typename Free>
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(Handle handle) : handle_(handle) {}
  ~UniqueHandle() { Reset(); }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.Release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }

  Handle Get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  // Frees what is held and takes handle instead.
  void Reset(Handle handle = nullptr) {
    if (handle_ && handle_ != handle) Free()(handle_);
    handle_ = handle;
  }
  // Gives the handle up without freeing it.
  Handle Release() { return std::exchange(handle_, nullptr); }

 private:
  Handle handle_ = nullptr;
};

struct DeleteGdiObject {
  void operator()(HGDIOBJ object) const { ::DeleteObject(object); }
};
struct DestroyIconHandle {
  void operator()(HICON icon) const { ::DestroyIcon(icon); }
};
struct DestroyImageList {
  void operator()(HIMAGELIST list) const { ImageList_Destroy(list); }
};
struct FreeLibraryModule {
  void operator()(HMODULE module) const { ::FreeLibrary(module); }
};
struct DeleteMemoryDc {
  void operator()(HDC dc) const { ::DeleteDC(dc); }
};
struct ReleaseComObject {
  template <typename Interface>
  void operator()(Interface* object) const {
    object->Release();
  }
};

// Pens, brushes, fonts, bitmaps and regions (DeleteObject). An object must not
// be selected into a device context when its owner goes: declare the owner
// before the ScopedSelection that selects it.
template <typename Object>
using ScopedGdiObject = UniqueHandle<Object, DeleteGdiObject>;
using ScopedPen = ScopedGdiObject<HPEN>;
using ScopedBrush = ScopedGdiObject<HBRUSH>;
using ScopedFont = ScopedGdiObject<HFONT>;
using ScopedBitmap = ScopedGdiObject<HBITMAP>;
using ScopedRegion = ScopedGdiObject<HRGN>;

using ScopedIcon = UniqueHandle<HICON, DestroyIconHandle>;
using ScopedImageList = UniqueHandle<HIMAGELIST, DestroyImageList>;
using ScopedLibrary = UniqueHandle<HMODULE, FreeLibraryModule>;
// A device context of CreateCompatibleDC (DeleteDC).
using ScopedMemoryDc = UniqueHandle<HDC, DeleteMemoryDc>;
// One reference to a COM object, released when the owner goes.
template <typename Interface>
using ScopedComObject = UniqueHandle<Interface*, ReleaseComObject>;

// The device context of a window's client area (GetDC), or of the whole window
// with its frame (GetWindowDC), given back with ReleaseDC. A null window means
// the screen.
class ScopedWindowDc {
 public:
  enum class Area { kClient, kWholeWindow };
  explicit ScopedWindowDc(HWND window, Area area = Area::kClient)
      : window_(window), dc_(area == Area::kClient ? ::GetDC(window) : ::GetWindowDC(window)) {}
  ~ScopedWindowDc() {
    if (dc_) ::ReleaseDC(window_, dc_);
  }
  ScopedWindowDc(const ScopedWindowDc&) = delete;
  ScopedWindowDc& operator=(const ScopedWindowDc&) = delete;

  HDC Get() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }

 private:
  HWND window_;
  HDC dc_;
};

// Selects an object into a device context and puts the previous one back. Not
// for regions: selecting one copies it and leaves nothing to put back.
class ScopedSelection {
 public:
  ScopedSelection() = default;
  ScopedSelection(HDC dc, HGDIOBJ object) { Select(dc, object); }
  ~ScopedSelection() { Restore(); }
  ScopedSelection(const ScopedSelection&) = delete;
  ScopedSelection& operator=(const ScopedSelection&) = delete;

  // Selects object, keeping what a first selection replaced for Restore; a
  // device context other than the one held restores that one first.
  void Select(HDC dc, HGDIOBJ object) {
    if (!dc || !object) return;
    if (dc != dc_) Restore();
    HGDIOBJ previous = ::SelectObject(dc, object);
    if (!dc_ && previous && previous != HGDI_ERROR) {
      dc_ = dc;
      previous_ = previous;
    }
  }
  void Restore() {
    if (dc_) ::SelectObject(dc_, previous_);
    dc_ = nullptr;
    previous_ = nullptr;
  }

 private:
  HDC dc_ = nullptr;
  HGDIOBJ previous_ = nullptr;
};

class ScopedHandle {
 public:
  ScopedHandle() = default;
  explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
  ~ScopedHandle() { Close(); }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  ScopedHandle(ScopedHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  ScopedHandle& operator=(ScopedHandle&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.handle_, nullptr));
    return *this;
  }
  HANDLE Get() const { return handle_; }
  bool IsValid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  void Reset(HANDLE handle = nullptr) {
    Close();
    handle_ = handle;
  }
  void Close() {
    if (IsValid()) ::CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

class ScopedRegistryKey {
 public:
  ScopedRegistryKey() = default;
  ~ScopedRegistryKey() {
    if (key_) ::RegCloseKey(key_);
  }
  ScopedRegistryKey(const ScopedRegistryKey&) = delete;
  ScopedRegistryKey& operator=(const ScopedRegistryKey&) = delete;
  HKEY* Receive() { return &key_; }
  HKEY Get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// A function of a library loaded at run time, typed; null when missing.
template <typename Function>
Function ProcAddress(HMODULE module, const char* name) {
  if (!module) return nullptr;
  // Through void* because FARPROC's signature matches no real function.
  void* address = reinterpret_cast<void*>(::GetProcAddress(module, name));
  return reinterpret_cast<Function>(address);
}

}  // namespace platform
