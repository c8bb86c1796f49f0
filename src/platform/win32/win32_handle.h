// Small owners for Win32 handles, closing themselves.
#pragma once

#include <windows.h>

namespace platform {

class ScopedHandle {
 public:
  ScopedHandle() = default;
  explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
  ~ScopedHandle() { Close(); }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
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
