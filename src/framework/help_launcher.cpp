#include "framework/help_launcher.h"

#include <windows.h>

#include <shellapi.h>

#include <cstring>

#include "framework/application.h"

namespace framework {
namespace {

constexpr size_t kPathCharacters = 259;
constexpr uint16_t kManualFailureText = 0xF014;

bool IsFile(const std::string& path) {
  DWORD attributes = ::GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

std::string ManualArgument(const std::string& path, const char* page) {
  std::string target = path;
  if (page && page[0]) target += std::string("::/") + page;
  if (target.size() > kPathCharacters) target.resize(kPathCharacters);
  return "\"" + target + "\"";
}

int Application::ShowHelp(const char* file_name, const char* page) {
  if (!file_name || !std::strstr(file_name, ".chm")) return kHelpNotManual;

  // A bare name is the manual installed next to the program, never a file of that
  // name in the working directory (a manual can run script, so one planted there
  // must not be opened).
  std::string path = file_name;
  bool bare = std::strpbrk(file_name, "\\/:") == nullptr;
  if (bare || !IsFile(path)) path = installation_.installation_directory + "\\" + file_name;
  char short_path[MAX_PATH] = {};
  DWORD length = ::GetShortPathNameA(path.c_str(), short_path, sizeof(short_path));
  if (length > 0 && length < sizeof(short_path)) path = short_path;

  auto tell = [this, file_name]() {
    const char* text = strings_.GetText(kManualFailureText, 0);
    ShowMessage(nullptr, ProductName(), text ? text : "%s",
                kMessageError | kMessageOk | kMessageBoldFirstLine, kMessageButtonOk, file_name);
  };
  char viewer[MAX_PATH] = {};
  auto found = reinterpret_cast<INT_PTR>(::FindExecutableA(path.c_str(), nullptr, viewer));
  if (found == SE_ERR_NOASSOC) {
    tell();
    return kHelpNoViewer;
  }
  // Any other failed lookup (a missing manual) leaves no viewer to start: the
  // shell is never handed an empty program name.
  std::string argument = ManualArgument(path, page);
  if (found <= 32 ||
      reinterpret_cast<INT_PTR>(::ShellExecuteA(nullptr, nullptr, viewer, argument.c_str(), nullptr,
                                                SW_SHOWNORMAL)) <= 32) {
    tell();
    return kHelpNotStarted;
  }
  return kHelpStarted;
}

}  // namespace framework
