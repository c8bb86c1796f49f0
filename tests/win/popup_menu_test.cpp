#include "framework/popup_menu.h"

#include <gtest/gtest.h>

#include <string>

#include "app/main_window.h"
#include "framework/application.h"
#include "framework/dialog_helpers.h"
#include "win_test_support.h"

namespace {

using framework::App;
using testing_support::StartApplication;

constexpr uint16_t kOwnerId = 60;

// What the owner window was told last.
UINT g_last_command = 0;
LPARAM g_last_command_param = -1;

LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == framework::kMsgCommand) {
    g_last_command = LOWORD(wparam);
    g_last_command_param = lparam;
  }
  return framework::FrameworkWindowProc(window, message, wparam, lparam);
}

void Pump() {
  testing_support::PumpFramework();
}

// A key as the message loop would see it arrive at window.
void Key(HWND window, WPARAM key) {
  MSG message{window, WM_KEYDOWN, key, 0, 0, {}};
  App().TranslateAndDispatch(message);
  Pump();
}

std::string TextOf(HWND window) {
  char text[128] = {};
  ::GetWindowTextA(window, text, sizeof(text));
  return text;
}

class PopupMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(StartApplication(), 0);
    // A test that ran earlier in the process may have registered them already;
    // then they are all there and registering again refuses the first.
    static const int registered = app::RegisterProgramCommands();
    ASSERT_TRUE(registered == 0 || App().Commands().Find(app::kCmdOptions) != nullptr)
        << registered;
    int index = App().CreateFrameworkWindow(kOwnerId, OwnerProc, "Menu owner", 100,
                                            framework::kWindowSmallCaption, 60, 60, 320, 200);
    ASSERT_GE(index, 0);
    owner_ = App().WindowAt(index);
    owner_->Show(SW_SHOW);
    ::SetForegroundWindow(owner_->handle);
    // The real pointer stays away from the menus, so that only the test moves
    // over their rows.
    ::SetCursorPos(2, 760);
    Pump();
    g_last_command = 0;
    g_last_command_param = -1;
  }
  void TearDown() override {
    App().CloseMenus();
    App().SetColourScheme(1);
    App().DestroyFrameworkWindow(kOwnerId);
    Pump();
  }

  bool OpenAt(uint16_t popup, int x, int y) {
    bool opened = App().OpenPopupMenu(popup, POINT{x, y}, owner_);
    Pump();
    return opened;
  }
  framework::MenuTracker& Menus() { return App().Menus(); }
  uint16_t HotCommand() {
    int level = Menus().Depth() - 1;
    return Menus().RowCommand(level, Menus().HotRow(level));
  }

  framework::FrameworkWindow* owner_ = nullptr;
};

TEST_F(PopupMenuTest, TrayMenuRowsAndTheirLook) {
  ASSERT_TRUE(OpenAt(app::kMenuTray, 120, 120));
  ASSERT_EQ(Menus().Depth(), 1);
  HWND popup = Menus().PopupWindow(0);
  char class_name[32] = {};
  ::GetClassNameA(popup, class_name, sizeof(class_name));
  EXPECT_STREQ(class_name, "TovAppMenuPopup");
  LONG_PTR ex_style = ::GetWindowLongPtrA(popup, GWL_EXSTYLE);
  EXPECT_TRUE(ex_style & WS_EX_TOPMOST);
  EXPECT_TRUE(ex_style & WS_EX_TOOLWINDOW);
  EXPECT_TRUE(::IsWindowVisible(popup));
  EXPECT_NE(::GetForegroundWindow(), popup);  // shown without taking the activation
  RECT rect;
  ::GetWindowRect(popup, &rect);
  EXPECT_EQ(rect.left, 120);
  EXPECT_EQ(rect.top, 120);

  // Fifteen rows; the first is Options with its shortcut, in the bold style.
  ASSERT_EQ(Menus().RowCount(0), 15);
  HWND options = Menus().RowWindow(0, 0);
  ::GetClassNameA(options, class_name, sizeof(class_name));
  EXPECT_STREQ(class_name, "TovAppUIItem");
  EXPECT_EQ(TextOf(options), "Options\tCtrl+O");
  framework::CommandRecord record;
  ASSERT_EQ(App().GetCommand(app::kCmdOptions, record), 0);
  EXPECT_TRUE(record.style & framework::kStyleBold);
  EXPECT_EQ(TextOf(Menus().RowWindow(0, 14)), "Quit");
  // Rows are stacked from y 3 and all as wide as the widest.
  RECT first, last;
  ::GetWindowRect(options, &first);
  ::GetWindowRect(Menus().RowWindow(0, 14), &last);
  EXPECT_EQ(first.top - rect.top, 3);
  EXPECT_EQ(rect.bottom - last.bottom, 3);
  EXPECT_EQ(first.right - first.left, last.right - last.left);
  EXPECT_EQ(rect.right - rect.left, first.right - first.left + 6);

  // Down skips the separators and the rows whose commands are disabled.
  Key(owner_->handle, VK_DOWN);
  uint16_t first_hot = HotCommand();
  framework::CommandRecord hot;
  ASSERT_EQ(App().GetCommand(first_hot, hot), 0);
  EXPECT_TRUE(hot.style & framework::kStyleEnabled);
  EXPECT_TRUE(hot.style & framework::kStyleHot);
  testing_support::SaveScreenshot(popup, "tray_menu_rows");
}

// The tray menu's owner is the hidden main window, which cannot hold the keyboard
// everywhere: its popup takes the activation, so the keys still reach the menu.
TEST_F(PopupMenuTest, MenuOfAHiddenOwnerTakesTheKeyboard) {
  owner_->Show(SW_HIDE);
  ASSERT_TRUE(OpenAt(app::kMenuTray, 120, 120));
  EXPECT_EQ(::GetForegroundWindow(), Menus().PopupWindow(0));
  Key(Menus().PopupWindow(0), VK_DOWN);
  EXPECT_EQ(HotCommand(), app::kCmdOptions) << "the first enabled row";
  Key(Menus().PopupWindow(0), VK_ESCAPE);
  EXPECT_EQ(Menus().Depth(), 0);
}

TEST_F(PopupMenuTest, WhatCannotOpenStaysClosed) {
  // "More items" has no list of its own, and this owner supplies none.
  EXPECT_FALSE(OpenAt(0xF100, 100, 100));
  EXPECT_FALSE(OpenAt(0x7777, 100, 100));          // no such command
  EXPECT_FALSE(OpenAt(app::kCmdAbout, 100, 100));  // not a popup
  EXPECT_EQ(Menus().Depth(), 0);
  EXPECT_FALSE(App().MenuTracking());
  EXPECT_EQ(::SendMessageA(owner_->handle, framework::kMsgGetOpenMenu, 0, 0), 0);
  framework::CommandRecord record;
  EXPECT_EQ(App().CheckCommand(0x7777, true), framework::kUnknownCommand);
  EXPECT_EQ(App().EnableCommand(0x7777, true), framework::kUnknownCommand);
  EXPECT_EQ(App().GetCommand(0x7777, record), framework::kUnknownCommand);
  EXPECT_EQ(App().SetCommand(0x7777, record), framework::kUnknownCommand);
}

TEST_F(PopupMenuTest, OpensUpAndLeftNearTheBottomRightCorner) {
  RECT monitor = framework::GetMonitorRect(0, 0);
  POINT corner{monitor.right - 5, monitor.bottom - 5};
  ASSERT_TRUE(OpenAt(app::kMenuTray, corner.x, corner.y));
  RECT rect;
  ::GetWindowRect(Menus().PopupWindow(0), &rect);
  EXPECT_EQ(rect.right, corner.x);
  EXPECT_EQ(rect.bottom, corner.y);
  EXPECT_GE(rect.left, monitor.left);
  EXPECT_GE(rect.top, monitor.top);
}

TEST_F(PopupMenuTest, KeyboardChoosesFromASubmenu) {
  ASSERT_TRUE(OpenAt(0xF105, 100, 100));
  ASSERT_EQ(Menus().Depth(), 1);
  // Always on Top, Show on Taskbar, Caption, Color, Lock.
  EXPECT_EQ(Menus().RowCount(0), 5);
  Key(owner_->handle, VK_DOWN);
  EXPECT_EQ(HotCommand(), 0xF110);
  Key(owner_->handle, VK_DOWN);
  Key(owner_->handle, VK_DOWN);
  EXPECT_EQ(HotCommand(), 0xF120);
  Key(owner_->handle, VK_RIGHT);
  ASSERT_EQ(Menus().Depth(), 2);
  EXPECT_EQ(HotCommand(), 0xF121);
  // Left goes back to the parent row, Right opens it again.
  Key(owner_->handle, VK_LEFT);
  EXPECT_EQ(Menus().Depth(), 1);
  EXPECT_EQ(HotCommand(), 0xF120);
  Key(owner_->handle, VK_RIGHT);
  Key(owner_->handle, VK_DOWN);
  EXPECT_EQ(HotCommand(), 0xF122);
  Key(owner_->handle, VK_RETURN);
  EXPECT_EQ(Menus().Depth(), 0);
  EXPECT_FALSE(App().MenuTracking());
  EXPECT_EQ(g_last_command, 0xF122u);
  EXPECT_EQ(g_last_command_param, 0);
  EXPECT_TRUE(owner_->flags & framework::kWindowSmallCaption);

  // Escape closes one level at a time and runs nothing.
  g_last_command = 0;
  ASSERT_TRUE(OpenAt(0xF105, 100, 100));
  Key(owner_->handle, VK_UP);
  EXPECT_EQ(HotCommand(), 0xF140);
  Key(owner_->handle, VK_RIGHT);
  EXPECT_EQ(Menus().Depth(), 2);
  Key(owner_->handle, VK_ESCAPE);
  EXPECT_EQ(Menus().Depth(), 1);
  Key(owner_->handle, VK_ESCAPE);
  EXPECT_EQ(Menus().Depth(), 0);
  EXPECT_EQ(g_last_command, 0u);
}

TEST_F(PopupMenuTest, CustomRowIsACommandWithASubmenu) {
  ASSERT_TRUE(App().Graphics().HasGradientFill());
  ASSERT_TRUE(OpenAt(0xF105, 100, 100));
  for (int i = 0; i < 4; ++i) Key(owner_->handle, VK_DOWN);
  ASSERT_EQ(HotCommand(), 0xF130);
  Key(owner_->handle, VK_RIGHT);
  Key(owner_->handle, VK_DOWN);
  Key(owner_->handle, VK_DOWN);
  ASSERT_EQ(HotCommand(), 0xF133);
  // Right opens the colour submenu of "Custom"...
  Key(owner_->handle, VK_RIGHT);
  ASSERT_EQ(Menus().Depth(), 3);
  EXPECT_EQ(HotCommand(), 0xF134);
  RECT area;
  ::GetWindowRect(Menus().PopupWindow(0), &area);
  RECT deepest;
  ::GetWindowRect(Menus().PopupWindow(2), &deepest);
  if (deepest.right > area.right) area.right = deepest.right;
  if (deepest.bottom > area.bottom) area.bottom = deepest.bottom;
  testing_support::SaveScreenArea(area, "window_menu_custom_colours");
  // ...and Enter on the row itself chooses the Custom scheme.
  Key(owner_->handle, VK_ESCAPE);
  EXPECT_EQ(HotCommand(), 0xF133);
  Key(owner_->handle, VK_RETURN);
  EXPECT_EQ(Menus().Depth(), 0);
  EXPECT_EQ(g_last_command, 0xF133u);
  EXPECT_EQ(App().Record().colour_scheme, 2);
}

TEST_F(PopupMenuTest, MouseRulesOfTheRows) {
  // A click outside the menus closes them and runs nothing.
  ASSERT_TRUE(OpenAt(0xF105, 400, 300));
  MSG outside{owner_->handle, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10), 0, {}};
  App().TranslateAndDispatch(outside);
  Pump();
  EXPECT_EQ(Menus().Depth(), 0);
  EXPECT_EQ(g_last_command, 0u);

  // A right click on Always on Top runs it, and says the right button chose it.
  ASSERT_TRUE(OpenAt(0xF105, 400, 300));
  HWND row = Menus().RowWindow(0, 0);
  ::SendMessageA(row, WM_MOUSEMOVE, 0, MAKELPARAM(10, 5));
  EXPECT_EQ(Menus().HotRow(0), 0);
  ::SendMessageA(row, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(10, 5));
  EXPECT_EQ(::GetCapture(), row);
  ::SendMessageA(row, WM_RBUTTONUP, 0, MAKELPARAM(10, 5));
  Pump();
  EXPECT_EQ(Menus().Depth(), 0);
  EXPECT_EQ(g_last_command, 0xF110u);
  EXPECT_EQ(g_last_command_param, 1);
  EXPECT_TRUE(owner_->flags & framework::kWindowAlwaysOnTop);

  // A release away from the row it went down on chooses nothing.
  g_last_command = 0;
  ASSERT_TRUE(OpenAt(0xF105, 400, 300));
  row = Menus().RowWindow(0, 1);
  ::SendMessageA(row, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 5));
  ::SendMessageA(row, WM_LBUTTONUP, 0, MAKELPARAM(-200, -200));
  Pump();
  EXPECT_EQ(g_last_command, 0u);
  EXPECT_EQ(Menus().Depth(), 1);

  // Hovering a popup row opens its submenu; hovering another row closes it.
  ::SendMessageA(Menus().RowWindow(0, 2), WM_MOUSEMOVE, 0, MAKELPARAM(10, 5));
  ASSERT_EQ(Menus().Depth(), 2);
  EXPECT_EQ(Menus().PopupCommand(1), 0xF120);
  ::SendMessageA(Menus().RowWindow(0, 1), WM_MOUSEMOVE, 0, MAKELPARAM(10, 5));
  EXPECT_EQ(Menus().Depth(), 1);
  // Disabled rows ignore the mouse: Lock's "Bars" in a window without bars.
  ::SendMessageA(Menus().RowWindow(0, 4), WM_MOUSEMOVE, 0, MAKELPARAM(10, 5));
  ASSERT_EQ(Menus().Depth(), 2);
  ::SendMessageA(Menus().RowWindow(1, 0), WM_MOUSEMOVE, 0, MAKELPARAM(10, 5));
  EXPECT_EQ(Menus().HotRow(1), -1);
}

TEST_F(PopupMenuTest, ShortcutsOfDisabledCommandsDoNothing) {
  // Ctrl+O arrives as an accelerator's WM_COMMAND; Options is disabled here.
  App().EnableCommand(app::kCmdOptions, false);
  ::SendMessageA(owner_->handle, WM_COMMAND, MAKEWPARAM(app::kCmdOptions, 1), 0);
  App().EnableCommand(app::kCmdOptions, true);
  EXPECT_EQ(g_last_command, 0u);
  ::SendMessageA(owner_->handle, WM_COMMAND, MAKEWPARAM(0xF110, 1), 0);
  EXPECT_EQ(g_last_command, 0xF110u);
  EXPECT_TRUE(owner_->flags & framework::kWindowAlwaysOnTop);
}

TEST_F(PopupMenuTest, AltClosesTheMenusWithoutReopening) {
  ASSERT_TRUE(OpenAt(0xF105, 100, 100));
  MSG down{owner_->handle, WM_SYSKEYDOWN, VK_MENU, 0, 0, {}};
  App().TranslateAndDispatch(down);
  EXPECT_EQ(Menus().Depth(), 0);
  // Its release belongs to the closing, not to a new Alt request.
  App().SetActiveWindowId(kOwnerId);
  MSG up{owner_->handle, WM_SYSKEYUP, VK_MENU, 0, 0, {}};
  App().TranslateAndDispatch(up);
  Pump();
  EXPECT_EQ(Menus().Depth(), 0);
}

TEST_F(PopupMenuTest, WindowMenuInEachScheme) {
  for (uint8_t scheme = 0; scheme < 3; ++scheme) {
    App().SetColourScheme(scheme);
    ::SetCursorPos(140, 120);
    ::SendMessageA(owner_->handle, framework::kMsgContextMenu, 0, 0);
    Pump();
    ASSERT_EQ(Menus().Depth(), 1);
    EXPECT_EQ(Menus().PopupCommand(0), 0xF105);
    // The owner keeps its active caption while its menu is open.
    EXPECT_EQ(::SendMessageA(owner_->handle, framework::kMsgGetOpenMenu, 0, 0), 0xF105);
    framework::CommandRecord small;
    ASSERT_EQ(App().GetCommand(0xF122, small), 0);
    EXPECT_TRUE(small.style & framework::kStyleChecked);
    // Hover Color so that its submenu shows the current scheme checked.
    ::SendMessageA(Menus().RowWindow(0, 3), WM_MOUSEMOVE, 0, MAKELPARAM(10, 5));
    Pump();
    ASSERT_EQ(Menus().Depth(), 2);
    framework::CommandRecord current;
    ASSERT_EQ(App().GetCommand(static_cast<uint16_t>(0xF131 + scheme), current), 0);
    EXPECT_TRUE(current.style & framework::kStyleChecked);
    RECT area;
    ::GetWindowRect(owner_->handle, &area);
    RECT sub;
    ::GetWindowRect(Menus().PopupWindow(1), &sub);
    if (sub.right > area.right) area.right = sub.right;
    if (sub.bottom > area.bottom) area.bottom = sub.bottom;
    RECT root;
    ::GetWindowRect(Menus().PopupWindow(0), &root);
    if (root.bottom > area.bottom) area.bottom = root.bottom;
    const char* names[] = {"window_menu_none", "window_menu_default", "window_menu_custom"};
    EXPECT_FALSE(testing_support::SaveScreenArea(area, names[scheme]).empty());
    App().CloseMenus();
    EXPECT_EQ(::SendMessageA(owner_->handle, framework::kMsgGetOpenMenu, 0, 0), 0);
  }
}

}  // namespace
