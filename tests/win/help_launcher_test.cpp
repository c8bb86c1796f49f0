// The help launcher under Wine: what it hands the viewer registered for manuals
// (a batch file that writes down its arguments stands in for the viewer), where a
// bare name is looked for, and the message when no viewer can show the file.
#include "framework/help_launcher.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "framework/application.h"
#include "framework/dialog_rules.h"
#include "win_test_support.h"

namespace {

using framework::App;

constexpr char kClasses[] = "Software\\Classes";
constexpr char kProgId[] = "FlowtabTest.Manual";

// File types are read from the machine's classes, so the stand-in is registered
// there for the test's run and the prefix's own association is put back after.
bool SetRegistryText(const std::string& key_path, const std::string& value) {
  HKEY key = nullptr;
  if (::RegCreateKeyExA(HKEY_LOCAL_MACHINE, key_path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
    return false;
  bool set = ::RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                              static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
  ::RegCloseKey(key);
  return set;
}

std::string RegistryText(const std::string& key_path) {
  char value[256] = {};
  LONG length = sizeof(value);
  if (::RegQueryValueA(HKEY_LOCAL_MACHINE, key_path.c_str(), value, &length) != ERROR_SUCCESS)
    return "";
  return value;
}

std::string ShortPath(const std::string& path) {
  char shortened[MAX_PATH] = {};
  DWORD length = ::GetShortPathNameA(path.c_str(), shortened, sizeof(shortened));
  return length > 0 && length < sizeof(shortened) ? std::string(shortened) : path;
}

// Waits for the batch file's record of its arguments.
std::string WaitForArguments(const std::string& record) {
  for (DWORD start = ::GetTickCount(); ::GetTickCount() - start < 10000; ::Sleep(50)) {
    std::ifstream in(record);
    std::stringstream text;
    text << in.rdbuf();
    std::string arguments = text.str();
    if (arguments.find('\n') != std::string::npos) {
      framework::TrimChars(arguments, " \r\n");
      return arguments;
    }
  }
  return "";
}

// Message boxes the launcher opens, read and closed by a timer of this thread.
std::string* g_box_text = nullptr;
void CALLBACK ReadAndCloseBox(HWND, UINT, UINT_PTR, DWORD) {
  HWND box = ::FindWindowA("#32770", "Flowtab");
  if (!box || !::IsWindowVisible(box) || !g_box_text) return;
  char first[512] = {}, rest[512] = {};
  ::GetDlgItemTextA(box, 1002, first, sizeof(first));
  ::GetDlgItemTextA(box, 1003, rest, sizeof(rest));
  bool bold = ::SendDlgItemMessageA(box, 1002, WM_GETFONT, 0, 0) ==
              reinterpret_cast<LRESULT>(App().Graphics().BoldFont());
  *g_box_text = std::string(first) + "|" + rest + (bold ? "|bold" : "");
  g_box_text = nullptr;
  ::PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

int ShowHelpNoting(const char* file, const char* page, std::string* box_text) {
  box_text->clear();
  g_box_text = box_text;
  UINT_PTR timer = ::SetTimer(nullptr, 0, 50, ReadAndCloseBox);
  int result = App().ShowHelp(file, page);
  ::KillTimer(nullptr, timer);
  g_box_text = nullptr;
  return result;
}

class HelpLauncherTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(testing_support::StartApplication(), 0); }
  void SetUp() override {
    record_ = folder_.Child("arguments.txt");
    std::string viewer = folder_.Child("viewer.bat");
    std::ofstream(folder_.Native("viewer.bat")) << "@echo %*> \"" << record_ << "\"\r\n";
    saved_type_ = RegistryText(std::string(kClasses) + "\\.chm");
    ASSERT_TRUE(SetRegistryText(std::string(kClasses) + "\\.chm", kProgId));
    ASSERT_TRUE(SetRegistryText(std::string(kClasses) + "\\" + kProgId + "\\shell\\open\\command",
                                "\"" + viewer + "\" \"%1\""));
  }
  void TearDown() override {
    ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, (std::string(kClasses) + "\\" + kProgId).c_str());
    if (saved_type_.empty())
      ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, (std::string(kClasses) + "\\.chm").c_str());
    else
      SetRegistryText(std::string(kClasses) + "\\.chm", saved_type_);
  }
  std::string Launch(const std::string& file, const char* page) {
    ::DeleteFileA(record_.c_str());
    std::string box;
    EXPECT_EQ(ShowHelpNoting(file.c_str(), page, &box), framework::kHelpStarted) << box;
    return WaitForArguments(record_);
  }

  testing_support::TempDirectory folder_;
  std::string record_;
  std::string saved_type_;
};

TEST_F(HelpLauncherTest, TheViewerGetsTheShortPathAndThePage) {
  std::string manual = folder_.Child("Flow Manual.chm");
  std::ofstream(folder_.Native("Flow Manual.chm")) << "manual";
  std::string shortened = ShortPath(manual);
  EXPECT_EQ(Launch(manual, "Options.htm"), "\"" + shortened + "::/Options.htm\"");
  EXPECT_EQ(Launch(manual, ""), "\"" + shortened + "\"");
  EXPECT_EQ(Launch(manual, nullptr), "\"" + shortened + "\"");
}

TEST_F(HelpLauncherTest, ABareNameIsTheInstalledManual) {
  // One in the working directory must not be taken.
  std::string installed_folder = App().Installation().installation_directory;
  ::CreateDirectoryA("C:\\Program Files", nullptr);
  ::CreateDirectoryA(installed_folder.c_str(), nullptr);
  std::string installed = installed_folder + "\\Flowtab.chm";
  { std::ofstream(installed) << "installed"; }
  std::ofstream(folder_.Native("Flowtab.chm")) << "decoy";
  char previous[MAX_PATH] = {};
  ::GetCurrentDirectoryA(sizeof(previous), previous);
  ::SetCurrentDirectoryA(folder_.Path().c_str());
  EXPECT_EQ(Launch("Flowtab.chm", "Filters.htm"), "\"" + ShortPath(installed) + "::/Filters.htm\"");
  ::SetCurrentDirectoryA(previous);
  ::DeleteFileA(installed.c_str());
}

TEST_F(HelpLauncherTest, FailuresAreToldOnce) {
  std::string box;
  EXPECT_EQ(ShowHelpNoting("Flowtab.hlp", "", &box), framework::kHelpNotManual);
  EXPECT_EQ(box, "");  // nothing was shown

  // A file type without a viewer (the type is what the short name ends with).
  std::string odd = folder_.Child("notes.chm.zzz");
  std::ofstream(folder_.Native("notes.chm.zzz")) << "x";
  EXPECT_EQ(ShowHelpNoting(odd.c_str(), "", &box), framework::kHelpNoViewer);
  EXPECT_EQ(box, "Could not display the manual \"" + odd +
                     "\".|Please make sure that a viewer for this file type is installed on your "
                     "system.|bold");

  // A manual that is not there at all.
  EXPECT_EQ(ShowHelpNoting("Missing.chm", "Graphs.htm", &box), framework::kHelpNotStarted);
  EXPECT_EQ(box.substr(0, box.find('|')), "Could not display the manual \"Missing.chm\".");
}

TEST(ManualArgument, PageAndLimit) {
  EXPECT_EQ(framework::ManualArgument("C:\\FLOWTAB.CHM", "Graphs.htm"),
            "\"C:\\FLOWTAB.CHM::/Graphs.htm\"");
  EXPECT_EQ(framework::ManualArgument("C:\\FLOWTAB.CHM", ""), "\"C:\\FLOWTAB.CHM\"");
  std::string argument = framework::ManualArgument(std::string(300, 'a'), "x.htm");
  EXPECT_EQ(argument.size(), 259u + 2);
}

}  // namespace
