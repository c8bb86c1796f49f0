#include "options/service_entry.h"

#include <windows.h>

#include <shlwapi.h>

#include <vector>

#include "framework/application.h"
#include "platform/win32/win32_handle.h"

namespace options {
namespace {

bool SetText(HKEY key, const char* name, const std::string& text) {
  // With the terminating zero, as the service manager expects a REG_SZ.
  return ::RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS;
}

bool SetNumber(HKEY key, const char* name, DWORD value) {
  return ::RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                          sizeof value) == ERROR_SUCCESS;
}

bool CreateKey(HKEY parent, const std::string& path, const std::string& key_class,
               platform::ScopedRegistryKey& key) {
  // RegCreateKeyExA takes the class as a writable string, though it only reads it.
  std::vector<char> class_text(key_class.begin(), key_class.end());
  class_text.push_back('\0');
  return ::RegCreateKeyExA(parent, path.c_str(), 0, class_text.data(), REG_OPTION_NON_VOLATILE,
                           KEY_ALL_ACCESS, nullptr, key.Receive(), nullptr) == ERROR_SUCCESS;
}

}  // namespace

std::string ServiceImagePath(const std::string& installation_directory) {
  return "\"" + installation_directory + "\\" + kServiceExecutable + "\"";
}

bool WriteServiceEntry(const std::string& product_name, const std::string& installation_directory,
                       const std::string& application_path) {
  {
    platform::ScopedRegistryKey key;
    if (!CreateKey(HKEY_LOCAL_MACHINE, ServiceKeyPath(product_name), product_name, key))
      return false;
    if (!SetText(key.Get(), "DisplayName", product_name) ||
        !SetText(key.Get(), "ImagePath", ServiceImagePath(installation_directory)) ||
        !SetText(key.Get(), "Description", kServiceDescription) ||
        !SetText(key.Get(), "ObjectName", "LocalSystem") ||
        !SetNumber(key.Get(), "ErrorControl", kServiceErrorNormal) ||
        !SetNumber(key.Get(), "Start", kServiceAutoStart) ||
        !SetNumber(key.Get(), "Type", kServiceType))
      return false;
  }
  platform::ScopedRegistryKey parameters;
  if (!CreateKey(HKEY_LOCAL_MACHINE, ServiceKeyPath(product_name) + "\\" + kServiceParametersKey,
                 product_name, parameters))
    return false;
  return SetText(parameters.Get(), kServiceApplicationValue, application_path);
}

bool DeleteServiceEntry(const std::string& product_name) {
  const LSTATUS result = ::SHDeleteKeyA(HKEY_LOCAL_MACHINE, ServiceKeyPath(product_name).c_str());
  return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}

std::string OwnModulePath() {
  // GetModuleFileName cuts a path that does not fit without saying so except by
  // filling the buffer: grow until it fits.
  std::vector<char> path(MAX_PATH);
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::string();
    if (length < path.size()) return std::string(path.data(), length);
    if (path.size() >= 32768) return std::string();
    path.resize(path.size() * 2);
  }
}

bool RegisterService(bool register_entry) {
  const std::string product = framework::App().ProductName();
  if (!register_entry) {
    DeleteServiceEntry(product);
    return false;
  }
  // A cut or missing path would make the service start something else: write
  // nothing rather than that.
  const std::string application = OwnModulePath();
  if (application.empty()) return false;
  return WriteServiceEntry(product, framework::App().Installation().installation_directory,
                           application);
}

}  // namespace options
