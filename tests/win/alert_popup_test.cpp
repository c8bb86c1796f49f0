// Alert actions under Wine: the pop-up's contents and how it closes, clearing
// statistics from an action thread through the main window, and the shut-down's
// privilege step and call.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "alerts/alert_popup_dialog.h"
#include "alerts/alert_popup_ids.h"
#include "app/alert_actions.h"
#include "app/main_window.h"
#include "filters/filter_matching.h"
#include "framework/application.h"
#include "framework/settings_store.h"
#include "statistics/statistics_file.h"
#include "win_test_support.h"

namespace {

using framework::App;

alerts::AlertFiring SampleFiring() {
  alerts::AlertFiring firing;
  firing.alert.config.name = "Monthly quota";
  firing.alert.config.watched_count = 2;
  firing.alert.config.watched[0] = {"Internet", 0};
  firing.alert.config.watched[1] = {"LAN", 1};
  firing.notification.display_message = true;
  firing.notification.message_text = "Internet download reached 1 GB";
  firing.time = 1'700'000'000;
  firing.value = 1024u * 1024 * 1024;
  return firing;
}

HWND WaitForPopup() {
  for (int i = 0; i < 300; ++i) {
    HWND popup = ::FindWindowA(nullptr, "Flowtab Alert");
    if (popup && ::IsWindowVisible(popup)) return popup;
    ::Sleep(10);
  }
  return nullptr;
}

using testing_support::ItemText;

class AlertActionsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(testing_support::StartApplication(), 0); }
};

// The pop-up runs on an action thread; the test reads it from here.
TEST_F(AlertActionsTest, PopupShowsTheFiringAndClosesWithOkOrEscape) {
  for (bool escape : {false, true}) {
    const alerts::AlertFiring firing = SampleFiring();
    std::atomic<bool> closed{false};
    std::thread action([&] {
      alerts::ShowAlertPopup(firing);
      closed = true;
    });
    HWND popup = WaitForPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(ItemText(popup, IDC_ALERT_MESSAGE), "Internet download reached 1 GB");
    EXPECT_EQ(ItemText(popup, IDC_ALERT_NAME), "Monthly quota");
    EXPECT_EQ(ItemText(popup, IDC_ALERT_TIME), alerts::FormatFiringTime(firing.time));
    EXPECT_EQ(ItemText(popup, IDC_ALERT_DATA), "1.0 GB");
    EXPECT_EQ(::SendDlgItemMessageA(popup, IDC_ALERT_FILTERS, LB_GETCOUNT, 0, 0), 2);
    char first[64] = {};
    ::SendDlgItemMessageA(popup, IDC_ALERT_FILTERS, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(first));
    EXPECT_STREQ(first, "Internet");
    const LRESULT bold = reinterpret_cast<LRESULT>(App().Graphics().BoldFont());
    for (int id :
         {IDC_ALERT_TITLE, IDC_ALERT_MESSAGE, IDC_ALERT_NAME, IDC_ALERT_TIME, IDC_ALERT_DATA})
      EXPECT_EQ(::SendDlgItemMessageA(popup, id, WM_GETFONT, 0, 0), bold) << "control " << id;
    for (int id : {IDC_ALERT_ICON_LEFT, IDC_ALERT_ICON_RIGHT})
      EXPECT_NE(::SendDlgItemMessageA(popup, id, STM_GETICON, 0, 0), 0) << "icon " << id;
    EXPECT_TRUE(::GetWindowLongPtrA(popup, GWL_EXSTYLE) & WS_EX_TOPMOST);
    if (!escape) {
      testing_support::SaveScreenshot(popup, "alert_popup");
      ::PostMessageA(::GetDlgItem(popup, IDOK), BM_CLICK, 0, 0);
    } else {
      HWND focus = ::GetDlgItem(popup, IDOK);
      ::PostMessageA(focus, WM_KEYDOWN, VK_ESCAPE, 0);
    }
    action.join();
    EXPECT_TRUE(closed) << (escape ? "Escape" : "OK");
    EXPECT_FALSE(::IsWindow(popup));
  }
}

// A stand-in main window: only the statistics request goes to the program's
// procedure, on the thread that made the window.
std::atomic<DWORD> g_cleared_on{0};
LRESULT CALLBACK StandInMainProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == app::kMsgClearFilterStatistics) {
    g_cleared_on = ::GetCurrentThreadId();
    return app::MainWindowProc(window, message, wparam, lparam);
  }
  return framework::FrameworkWindowProc(window, message, wparam, lparam);
}

TEST_F(AlertActionsTest, ClearingStatisticsFromAnActionThreadGoesThroughTheMainWindow) {
  ASSERT_GE(App().CreateFrameworkWindow(app::kMainWindowId, StandInMainProc, "Flowtab", 100,
                                        framework::kWindowHidden, 0, 0, 0, 0),
            0);
  filters::LiveFilters().Clear();
  filters::LiveFilters().Append(filters::NewFilterTemplate("Internet"));
  filters::LiveFilters()[0].shared->hour_counter.Store({500, 700});
  const std::string directory = framework::Settings().UserDirectory();
  const std::string path = statistics::StatisticsFilePath(directory, "Internet");
  std::ofstream(path, std::ios::binary) << std::string(20, '\x01');
  const std::string gone_path = statistics::StatisticsFilePath(directory, "Old name");
  std::ofstream(gone_path, std::ios::binary) << std::string(20, '\x01');

  alerts::AlertFiring firing;
  firing.alert.config.watched_count = 2;
  firing.alert.config.watched[0] = {"internet", 0};   // found without regard to case
  firing.alert.config.watched[1] = {"Old name", -1};  // no live Filter: its file goes too
  firing.notification.clear_statistics = true;
  g_cleared_on = 0;
  std::thread action(
      [&] { alerts::RunNotificationActions(firing, app::ProgramNotificationActions()); });
  action.join();
  EXPECT_EQ(filters::LiveFilters()[0].HourCounter(), (base::TrafficCounter{500, 700}))
      << "nothing done on the action thread";
  testing_support::PumpFramework();
  EXPECT_EQ(g_cleared_on.load(), ::GetCurrentThreadId());
  EXPECT_EQ(filters::LiveFilters()[0].HourCounter(), base::TrafficCounter{});
  EXPECT_EQ(::GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(::GetFileAttributesA(gone_path.c_str()), INVALID_FILE_ATTRIBUTES);
  App().DestroyFrameworkWindow(app::kMainWindowId);
  filters::LiveFilters().Clear();
}

TEST_F(AlertActionsTest, FailingActionsAreIgnoredAndTheRestStillRun) {
  alerts::AlertFiring firing = SampleFiring();
  alerts::Notification& n = firing.notification;
  n.play_sound = true;
  n.sound_file = "C:\\no such sound.wav";
  n.run_program = true;
  n.program_path = "C:\\no such program.exe";
  n.send_email = true;  // no server to reach
  std::atomic<bool> done{false};
  std::thread action([&] {
    alerts::RunNotificationActions(firing, app::ProgramNotificationActions());
    done = true;
  });
  HWND popup = WaitForPopup();
  ASSERT_NE(popup, nullptr) << "the pop-up still shows";
  ::PostMessageA(::GetDlgItem(popup, IDOK), BM_CLICK, 0, 0);
  action.join();
  EXPECT_TRUE(done);
}

std::atomic<UINT> g_exit_flags{0};
BOOL WINAPI RecordExitWindows(UINT flags, DWORD) {
  g_exit_flags = flags;
  return TRUE;
}

TEST_F(AlertActionsTest, ShutDownEnablesItsPrivilegeThenAsksToPowerOff) {
  EXPECT_TRUE(app::EnableShutdownPrivilege());
  app::ShutDownComputer(RecordExitWindows);
  EXPECT_EQ(g_exit_flags.load(), static_cast<UINT>(EWX_SHUTDOWN | EWX_POWEROFF)) << "not forced";
}

}  // namespace
