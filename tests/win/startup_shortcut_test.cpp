// The start-with-Windows shortcut under Wine: written into the user's Startup
// folder, read back through the shell's own link object, and deleted again.
#include "options/startup_shortcut.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/win32/win32_handle.h"
#include "win_test_support.h"

namespace {

struct LinkContents {
  std::string path;
  std::string arguments;
  std::string icon;
  int icon_index = -1;
};

// Gives nullopt when COM cannot start, the link object cannot be made or the file cannot be
// loaded. The results of the three getters are not looked at: a field that one of them leaves
// alone stays empty, or -1 for the icon index.
std::optional<LinkContents> ReadLink(const std::string& file) {
  std::optional<LinkContents> contents;
  // S_FALSE, for a thread that has COM already, counts as success and needs its own CoUninitialize
  // too; the one at the end serves both cases.
  if (FAILED(::CoInitialize(nullptr))) return contents;
  {
    // The inner block ends the wrappers' lives before CoUninitialize runs.
    IShellLinkA* raw_link = nullptr;
    IPersistFile* raw_file = nullptr;
    // Load takes UTF-16. Each char becomes one wchar_t, which fits ASCII paths only.
    std::wstring wide(file.begin(), file.end());
    if (SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IShellLinkA, reinterpret_cast<void**>(&raw_link)))) {
      platform::ScopedComObject<IShellLinkA> link(raw_link);
      if (SUCCEEDED(
              link.Get()->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&raw_file)))) {
        platform::ScopedComObject<IPersistFile> persist(raw_file);
        if (SUCCEEDED(persist.Get()->Load(wide.c_str(), STGM_READ))) {
          char path[MAX_PATH] = {}, arguments[MAX_PATH] = {}, icon[MAX_PATH] = {};
          // Differs from the 0 the test expects, so an index that was not read shows.
          int index = -1;
          link.Get()->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH);
          link.Get()->GetArguments(arguments, MAX_PATH);
          link.Get()->GetIconLocation(icon, MAX_PATH, &index);
          contents = LinkContents{path, arguments, icon, index};
        }
      }
    }
  }
  ::CoUninitialize();
  return contents;
}

bool Exists(const std::string& path) {
  return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A link the prefix had before the test is put back byte for byte afterwards.
class KeptFile {
 public:
  explicit KeptFile(std::string path) : path_(std::move(path)) {
    std::ifstream in(path_, std::ios::binary);
    if (in) bytes_ = std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Runs also when an ASSERT leaves the test early. An empty file was kept as an empty string, not
  // as nullopt, so it is written back and not deleted.
  ~KeptFile() {
    if (bytes_) {
      std::ofstream(path_, std::ios::binary) << *bytes_;
    } else {
      ::DeleteFileA(path_.c_str());
    }
  }

 private:
  std::string path_;
  std::optional<std::string> bytes_;
};

}  // namespace

TEST(StartupShortcut, CreatesTheLinkToTheInstalledProgramAndDeletesIt) {
  ASSERT_EQ(testing_support::StartApplication(), framework::kStarted);
  const std::string link = options::StartupShortcutPath();
  ASSERT_FALSE(link.empty());
  char startup[MAX_PATH] = {};
  ASSERT_TRUE(SUCCEEDED(::SHGetFolderPathA(nullptr, CSIDL_STARTUP, nullptr, 0, startup)));
  // The folder is asked of the shell here as well, so the expected path does not rest on the code
  // under test.
  EXPECT_EQ(link, std::string(startup) + "\\Flowtab.lnk");
  // Has to stand before the first write, or it would keep the test's own link.
  KeptFile kept(link);

  // Written twice: the second replaces the first.
  ASSERT_EQ(options::SetStartupShortcut(true), options::kShortcutDone);
  ASSERT_EQ(options::SetStartupShortcut(true), options::kShortcutDone);
  const std::optional<LinkContents> contents = ReadLink(link);
  ASSERT_TRUE(contents.has_value()) << link << " cannot be read as a link";
  const std::string target = "C:\\Program Files\\Flowtab\\Flowtab.exe";
  EXPECT_EQ(contents->path, target);
  EXPECT_EQ(contents->arguments, "");
  EXPECT_EQ(contents->icon, target);
  EXPECT_EQ(contents->icon_index, 0);

  EXPECT_EQ(options::SetStartupShortcut(false), options::kShortcutDone);
  EXPECT_FALSE(Exists(link));
  // Deleting a link that is not there is no failure.
  EXPECT_EQ(options::SetStartupShortcut(false), options::kShortcutDone);
}
