#include "options/startup_shortcut.h"

#include <windows.h>

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

#include <vector>

#include "framework/application.h"
#include "framework/dialog_rules.h"
#include "platform/win32/win32_handle.h"

namespace options {
namespace {

// COM for the calling thread, for as long as the scope lasts. A thread that has
// COM already (in another model, too) keeps it: only a successful initialisation
// is undone.
class ComScope {
 public:
  ComScope() : result_(::CoInitialize(nullptr)) {}
  ~ComScope() {
    if (SUCCEEDED(result_)) ::CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT result_;
};

bool SaveLink(const std::string& link_path, const std::string& target) {
  IShellLinkA* raw_link = nullptr;
  if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&raw_link))) ||
      raw_link == nullptr)
    return false;
  platform::ScopedComObject<IShellLinkA> link(raw_link);
  link.Get()->SetPath(target.c_str());
  link.Get()->SetArguments("");
  link.Get()->SetIconLocation(target.c_str(), 0);

  IPersistFile* raw_file = nullptr;
  if (FAILED(link.Get()->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&raw_file))) ||
      raw_file == nullptr)
    return false;
  platform::ScopedComObject<IPersistFile> file(raw_file);
  // The file interface takes UTF-16; the path is in the ANSI code page.
  const int wide_length = ::MultiByteToWideChar(CP_ACP, 0, link_path.c_str(), -1, nullptr, 0);
  if (wide_length <= 0) return false;
  std::vector<wchar_t> wide(static_cast<size_t>(wide_length));
  if (::MultiByteToWideChar(CP_ACP, 0, link_path.c_str(), -1, wide.data(), wide_length) <= 0)
    return false;
  return SUCCEEDED(file.Get()->Save(wide.data(), TRUE));
}

}  // namespace

std::string StartupShortcutPath() {
  char folder[MAX_PATH] = {};
  if (FAILED(::SHGetFolderPathA(nullptr, CSIDL_STARTUP, nullptr, SHGFP_TYPE_CURRENT, folder)))
    return std::string();
  std::string path = folder;
  if (path.empty()) return path;
  framework::AppendBackslash(path);
  return path + framework::App().ProductName() + ".lnk";
}

int SetStartupShortcut(bool create) {
  ComScope com;
  const std::string target = framework::App().Installation().installation_directory + "\\" +
                             framework::App().ProductName() + ".exe";
  const std::string link = StartupShortcutPath();
  if (link.empty()) return kShortcutFailed;
  if (!create) {
    if (::DeleteFileA(link.c_str())) return kShortcutDone;
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? kShortcutDone
                                                                          : kShortcutFailed;
  }
  return SaveLink(link, target) ? kShortcutDone : kShortcutFailed;
}

}  // namespace options
