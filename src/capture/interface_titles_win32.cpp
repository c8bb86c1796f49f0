#include <windows.h>

#include "base/os_bits.h"
#include "capture/interface_titles.h"
#include "platform/win32/win32_handle.h"

namespace capture {
namespace {

class SystemRegistry : public RegistryReader {
 public:
  bool ReadText(const std::string& key, const std::string& value, std::string& text) override {
    platform::ScopedRegistryKey opened;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, opened.Receive()) !=
        ERROR_SUCCESS)
      return false;
    char data[kRegistryValueBytes + 1] = {};
    DWORD type = 0;
    DWORD bytes = kRegistryValueBytes;
    if (::RegQueryValueExA(opened.Get(), value.c_str(), nullptr, &type,
                           reinterpret_cast<BYTE*>(data), &bytes) != ERROR_SUCCESS)
      return false;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
    text.assign(data, strnlen(data, bytes));
    return true;
  }

  bool SubkeyName(const std::string& key, uint32_t index, std::string& name) override {
    platform::ScopedRegistryKey opened;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, opened.Receive()) !=
        ERROR_SUCCESS)
      return false;
    char buffer[256] = {};
    DWORD length = sizeof(buffer);
    if (::RegEnumKeyExA(opened.Get(), index, buffer, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      return false;
    name.assign(buffer, length);
    return true;
  }
};

}  // namespace

std::unique_ptr<RegistryReader> OpenSystemRegistry() {
  return std::make_unique<SystemRegistry>();
}

uint32_t SystemOperatingSystemBits() {
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof(version);
  if (!::GetVersionExA(&version)) return 0;
  auto platform = version.dwPlatformId == VER_PLATFORM_WIN32_NT ? base::OsPlatform::kWindowsNt
                                                                : base::OsPlatform::kWindows9x;
  return base::OperatingSystemBits(platform, version.dwMajorVersion, version.dwMinorVersion);
}

}  // namespace capture
