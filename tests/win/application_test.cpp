// The framework's Application under Wine: installation record, directories,
// framework windows, the single-instance record and the tray icon.
#include "framework/application.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "framework/settings_store.h"
#include "win_test_support.h"

namespace {

using framework::App;
using testing_support::DeleteInstallationRecord;
using testing_support::WriteInstallationRecord;

LRESULT CALLBACK PlainProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return framework::FrameworkWindowProc(window, message, wparam, lparam);
}

std::string UserName() {
  char name[261] = {};
  DWORD length = sizeof(name) - 1;
  ::GetUserNameA(name, &length);
  return name;
}

}  // namespace

// The process's one Application: failed starts leave it as it was, so they can
// run before or after the start that the other window tests share.
TEST(Application, StartsOnlyWithAnInstallationRecordOfFullLength) {
  const testing_support::TempDirectory& data = testing_support::ApplicationDataDirectory();
  DeleteInstallationRecord();
  HINSTANCE instance = ::GetModuleHandleA(nullptr);
  EXPECT_EQ(App().Start(instance, 0, app::ProgramTextTable(), true, 1, 8, 0, 1),
            framework::kErrorInstallationRecord);
  ASSERT_TRUE(WriteInstallationRecord(data.Path(), 539));
  EXPECT_EQ(App().Start(instance, 0, app::ProgramTextTable(), true, 1, 8, 0, 1),
            framework::kErrorInstallationRecord);

  // The shared start writes a record of 600 bytes, cut to its first 540.
  ASSERT_EQ(testing_support::StartApplication(), framework::kStarted);
  EXPECT_STREQ(App().ProductName(), "Flowtab");
  EXPECT_EQ(App().CommonDataDirectory(), data.Path());
  EXPECT_EQ(App().UserDataDirectory(), data.Path() + "\\" + UserName());
  EXPECT_TRUE(App().LayoutChanged());  // no App0.dcf yet: stored layout 0
  EXPECT_NE(App().Commands().Find(0xF133), nullptr);
  // Registered as a popup that is also a command; menus may have checked it since.
  EXPECT_EQ(App().Commands().Find(0xF133)->style & ~framework::kStyleChecked, 0x01000003u);

  // Windows: ascending ids, the first one named in Running.dcf, cascaded defaults.
  int main_index = App().CreateFrameworkWindow(1024, PlainProc, "Flowtab", 100,
                                               framework::kWindowHidden, 0, 0, 0, 0);
  ASSERT_GE(main_index, 0);
  framework::FrameworkWindow* main = App().FindWindowById(1024);
  ASSERT_NE(main, nullptr);
  uint32_t running = 0;
  EXPECT_EQ(framework::Settings().Read("Running", -1, &running, 4), 4);
  EXPECT_EQ(running, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(main->handle)));
  EXPECT_EQ(::SendMessageA(main->handle, framework::kMsgIdentify, 0, 0),
            static_cast<LRESULT>(App().Identification()));

  ASSERT_GE(App().CreateFrameworkWindow(0, PlainProc, "zero", 100, 0, 0, 0, 200, 100), 0);
  ASSERT_GE(App().CreateFrameworkWindow(3, PlainProc, "three", 100, 0, 0, 0, 200, 100), 0);
  EXPECT_EQ(App().WindowAt(0)->id, 0);
  EXPECT_EQ(App().WindowAt(1)->id, 3);
  EXPECT_EQ(App().WindowAt(2)->id, 1024);
  RECT zero, three;
  ::GetWindowRect(App().FindWindowById(0)->handle, &zero);
  ::GetWindowRect(App().FindWindowById(3)->handle, &three);
  EXPECT_EQ(three.left - zero.left, 120);
  EXPECT_EQ(three.top - zero.top, 120);
  EXPECT_EQ(base::ReadRawFile(framework::Settings().PathOf("Win", 3, false), nullptr, 0), 12);
  // Window 0 became the first entry, so it is the one named in Running.dcf now.
  framework::Settings().Read("Running", -1, &running, 4);
  EXPECT_EQ(running,
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(App().FindWindowById(0)->handle)));

  // Window-menu commands change the flags.
  framework::FrameworkWindow* w3 = App().FindWindowById(3);
  ::SendMessageA(w3->handle, framework::kMsgCommand, 0xF143, 0);
  EXPECT_EQ(w3->flags & 0xE0, 0xE0u);  // lock level 3 sets all three bits
  ::SendMessageA(w3->handle, framework::kMsgCommand, 0xF143, 0);
  EXPECT_EQ(w3->flags & 0xE0, 0u);  // the same level again unlocks
  ::SendMessageA(w3->handle, framework::kMsgCommand, 0xF123, 0);
  EXPECT_TRUE(w3->flags & framework::kWindowNoCaption);
  EXPECT_FALSE(::GetWindowLongA(w3->handle, GWL_STYLE) & WS_CAPTION & ~WS_BORDER & ~WS_DLGFRAME);

  App().DestroyFrameworkWindow(0);
  App().DestroyFrameworkWindow(3);
  EXPECT_EQ(App().WindowCount(), 1);
}

namespace {

// Shut-down ends the process's one Application, so it is checked after every
// other test is done with it: Running.dcf is cleared and the framework's
// settings are saved.
class ApplicationShutdownCheck : public testing::Environment {
 public:
  void TearDown() override {
    if (testing_support::StartApplication() != framework::kStarted) return;
    App().Shutdown();
    uint32_t running = 1;
    framework::Settings().Read("Running", -1, &running, 4);
    EXPECT_EQ(running, 0u);
    EXPECT_EQ(framework::Settings().Read("App", 0, nullptr, 0), 25);
    EXPECT_EQ(framework::Settings().Read("Service", -1, nullptr, 0, true), 1);
    EXPECT_EQ(base::ReadRawFile(testing_support::ApplicationDataDirectory().Child("Service.dcf"),
                                nullptr, 0),
              1);
    DeleteInstallationRecord();
  }
};
testing::Environment* const g_shutdown_check =
    testing::AddGlobalTestEnvironment(new ApplicationShutdownCheck);

}  // namespace
