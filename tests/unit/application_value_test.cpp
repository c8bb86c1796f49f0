// The service's "Application" value read into the path it starts.
#include "service/application_value.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

std::optional<std::string> Lookup(const std::string& name) {
  static const std::map<std::string, std::string> variables = {
      {"PROGRAMFILES", "C:\\Program Files"}, {"EMPTY", ""}, {"SELF", "%SELF%"}};
  std::string upper;
  for (char c : name)
    upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  auto found = variables.find(upper);
  if (found == variables.end()) return std::nullopt;
  return found->second;
}

std::optional<std::string> Read(uint32_t type, const std::string& bytes) {
  return service::ApplicationPathFromValue(type, reinterpret_cast<const uint8_t*>(bytes.data()),
                                           bytes.size(), Lookup);
}

TEST(ApplicationValue, ExpandsSetNamesAndLeavesTheRestAsTheSystemDoes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"%ProgramFiles%\\Flowtab\\Flowtab.exe", "C:\\Program Files\\Flowtab\\Flowtab.exe"},
      {"%UNSET%\\x", "%UNSET%\\x"},
      {"a%EMPTY%b", "ab"},
      {"100%", "100%"},
      {"%%", "%%"},
      {"%UNSET%PROGRAMFILES%", "%UNSETC:\\Program Files"},
      {"%SELF%", "%SELF%"},  // a value is not expanded again
      {"", ""}};
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(service::ExpandEnvironmentText(text, Lookup), expected) << text;
  EXPECT_FALSE(service::ExpandEnvironmentText(std::string(40000, 'x'), Lookup));
}

TEST(ApplicationValue, TakesOnlyStringsThatNameAProgramByItsFullPath) {
  const std::string path = "C:\\Program Files\\Flowtab\\Flowtab.exe";
  EXPECT_EQ(Read(service::kRegistryText, path + '\0'), path);
  // Without its zero, and with bytes after the first zero.
  EXPECT_EQ(Read(service::kRegistryText, path), path);
  EXPECT_EQ(Read(service::kRegistryText, path + '\0' + "junk"), path);
  // Only REG_EXPAND_SZ is expanded.
  EXPECT_EQ(Read(service::kRegistryText, "%PROGRAMFILES%\\F.exe"), std::nullopt);
  EXPECT_EQ(Read(service::kRegistryExpandedText, "%PROGRAMFILES%\\F.exe"),
            "C:\\Program Files\\F.exe");
  EXPECT_EQ(Read(service::kRegistryExpandedText, "%UNSET%\\F.exe"), std::nullopt);
  // REG_BINARY, REG_DWORD, REG_MULTI_SZ.
  for (uint32_t type : {0u, 3u, 4u, 7u}) EXPECT_EQ(Read(type, path), std::nullopt) << type;

  const std::vector<std::string> refused = {
      "",
      "Flowtab.exe",                   // found wherever the service happens to be
      "Program Files\\Flowtab.exe",    // relative
      "\\Flowtab\\Flowtab.exe",        // the current drive's root
      "C:Flowtab.exe",                 // the drive's current folder
      "\"C:\\Flowtab\\Flowtab.exe\"",  // quoted
      "C:\\Flowtab\\",
      "C:\\Flowtab\\Flowtab.exe:stream",
      "C:\\Flow\ttab.exe",
      "\\\\.\\COM1",
      "\\\\?\\C:\\Flowtab.exe",
      "\\\\server",
      "\\\\server\\share",
      "\\\\\\share\\x.exe",
      "C:\\" + std::string(257, 'a')};
  for (const std::string& text : refused)
    EXPECT_EQ(Read(service::kRegistryText, text), std::nullopt) << text;
  const std::vector<std::string> taken = {"c:\\f.exe", "\\\\server\\share\\Flowtab.exe",
                                          "C:\\" + std::string(256, 'a')};
  for (const std::string& text : taken) EXPECT_EQ(Read(service::kRegistryText, text), text);
}

}  // namespace
