// The service entry under Wine's registry: every value with its type and exact
// bytes, the program's own path in its parameters, and the whole tree removed.
// Values are read back through the wide call: the registry keeps strings in UTF-16,
// and only that call shows them as stored (the ANSI one adds a missing zero).
#include "options/service_entry.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/win32/win32_handle.h"
#include "win_test_support.h"

namespace {

constexpr char kKey[] = "System\\CurrentControlSet\\Services\\Flowtab";
constexpr char kParametersKey[] = "System\\CurrentControlSet\\Services\\Flowtab\\Parameters";

bool KeyExists(const char* path) {
  platform::ScopedRegistryKey key;
  return ::RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, key.Receive()) == ERROR_SUCCESS;
}

struct StoredValue {
  DWORD type = REG_NONE;
  std::string bytes;
};

StoredValue ReadValue(const char* key_path, const char* name) {
  StoredValue value;
  platform::ScopedRegistryKey key;
  if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, key_path, 0, KEY_READ, key.Receive()) != ERROR_SUCCESS)
    return value;
  char data[1024];
  DWORD bytes = sizeof data;
  const std::wstring wide_name(name, name + std::char_traits<char>::length(name));
  if (::RegQueryValueExW(key.Get(), wide_name.c_str(), nullptr, &value.type,
                         reinterpret_cast<BYTE*>(data), &bytes) == ERROR_SUCCESS)
    value.bytes.assign(data, bytes);
  return value;
}

std::string KeyClass(const char* key_path) {
  platform::ScopedRegistryKey key;
  if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, key_path, 0, KEY_READ, key.Receive()) != ERROR_SUCCESS)
    return "(no key)";
  char name[256] = {};
  DWORD length = sizeof name;
  if (::RegQueryInfoKeyA(key.Get(), name, &length, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
    return "(no class)";
  return std::string(name, length);
}

// The stored form of an ASCII text: UTF-16LE with its terminating zero.
std::string Text(const std::string& text) {
  std::string stored;
  for (char c : text + '\0') {
    stored += c;
    stored += '\0';
  }
  return stored;
}

std::string Number(uint32_t value) {
  return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

std::string OwnPath() {
  char path[MAX_PATH] = {};
  return std::string(path, ::GetModuleFileNameA(nullptr, path, MAX_PATH));
}

}  // namespace

TEST(ServiceEntry, IsWrittenCompletelyAndRemovedWithItsParameters) {
  ASSERT_EQ(testing_support::StartApplication(), framework::kStarted);
  // The test prefix has no service of this name; one that is there stays untouched.
  if (KeyExists(kKey)) GTEST_SKIP() << "HKLM\\" << kKey << " exists already";

  ASSERT_TRUE(options::RegisterService(true));
  const struct {
    const char* name;
    DWORD type;
    std::string bytes;
  } expected[] = {
      {"DisplayName", REG_SZ, Text("Flowtab")},
      // Quoted: the installation directory has a blank in it.
      {"ImagePath", REG_SZ, Text("\"C:\\Program Files\\Flowtab\\Service.exe\"")},
      {"Description", REG_SZ, Text("Flowtab and monitor")},
      {"ObjectName", REG_SZ, Text("LocalSystem")},
      {"ErrorControl", REG_DWORD, Number(1)},
      {"Start", REG_DWORD, Number(2)},
      {"Type", REG_DWORD, Number(0x110)},
  };
  for (const auto& value : expected) {
    const StoredValue stored = ReadValue(kKey, value.name);
    EXPECT_EQ(stored.type, value.type) << value.name;
    EXPECT_EQ(stored.bytes, value.bytes) << value.name;
  }
  const StoredValue application = ReadValue(kParametersKey, "Application");
  EXPECT_EQ(application.type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(application.bytes, Text(OwnPath()));
  EXPECT_EQ(KeyClass(kKey), "Flowtab");
  EXPECT_EQ(KeyClass(kParametersKey), "Flowtab");

  // Removal answers false and takes the subkey with it; a second one is harmless.
  EXPECT_FALSE(options::RegisterService(false));
  EXPECT_FALSE(KeyExists(kParametersKey));
  EXPECT_FALSE(KeyExists(kKey));
  EXPECT_FALSE(options::RegisterService(false));
  EXPECT_FALSE(KeyExists(kKey));
}
