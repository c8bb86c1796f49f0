// Framework windows under Wine: the placement file, restyling, locks and the
// frame of windows without caption.
#include <gtest/gtest.h>

#include <windows.h>

#include "framework/application.h"
#include "framework/settings_store.h"
#include "win_test_support.h"

namespace {

using framework::App;

// The two ids differ so that one test can hold both windows at once, and TearDown can destroy each
// by its id.
constexpr uint16_t kWindowId = 70;
constexpr uint16_t kOtherId = 71;

// Passes every message on unchanged, so the tests exercise the framework's own handling with
// nothing added by the window's procedure.
LRESULT CALLBACK PlainProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return framework::FrameworkWindowProc(window, message, wparam, lparam);
}

void Pump() {
  testing_support::PumpFramework();
}

// Gives null when creation reports a negative index, so callers assert on the pointer before using
// it. The size is fixed at 300 by 200; only the id, flags and position vary.
framework::FrameworkWindow* Create(uint16_t id, uint32_t flags, int x, int y) {
  int index =
      App().CreateFrameworkWindow(id, PlainProc, "Framework window", 100, flags, x, y, 300, 200);
  return index < 0 ? nullptr : App().WindowAt(index);
}

// The buffer starts zeroed and the result of Read is not checked, so bytes that Read leaves alone
// are decoded as zeros.
framework::WindowRecord SavedRecord(uint16_t id) {
  uint8_t image[framework::kWindowRecordBytes] = {};
  framework::Settings().Read("Win", id, image, framework::kWindowRecordBytes);
  return framework::DecodeWindowRecord(image);
}

class FrameworkWindowTest : public ::testing::Test {
 protected:
  // A fatal failure here skips the test body, but TearDown still runs.
  void SetUp() override { ASSERT_EQ(testing_support::StartApplication(), 0); }
  // Both ids are destroyed even after a test that created only one. The final pump handles pending
  // messages before the next test starts.
  void TearDown() override {
    App().DestroyFrameworkWindow(kWindowId);
    App().DestroyFrameworkWindow(kOtherId);
    Pump();
  }
};

TEST_F(FrameworkWindowTest, FlagsReachThePlacementFileAndRestylingKeepsMaximised) {
  framework::FrameworkWindow* window =
      Create(kWindowId, framework::kWindowResizable | framework::kWindowSmallCaption, 50, 50);
  ASSERT_NE(window, nullptr);
  // Nothing has been shown or closed yet, so the record must have been written during creation.
  EXPECT_EQ(SavedRecord(kWindowId).flags,
            framework::kWindowResizable | framework::kWindowSmallCaption);

  window->Show(SW_SHOWMAXIMIZED);
  Pump();
  ASSERT_TRUE(::IsZoomed(window->handle));
  EXPECT_TRUE(window->flags & framework::kWindowMaximised);
  ::SendMessageA(window->handle, framework::kMsgCommand, 0xF111, 0);  // Show on Taskbar
  ::SendMessageA(window->handle, framework::kMsgCommand, 0xF110, 0);  // Always on Top
  Pump();
  EXPECT_TRUE(::IsZoomed(window->handle));
  EXPECT_TRUE(window->flags & framework::kWindowMaximised);
  EXPECT_TRUE(::GetWindowLongA(window->handle, GWL_EXSTYLE) & WS_EX_APPWINDOW);
  EXPECT_TRUE(::GetWindowLongA(window->handle, GWL_EXSTYLE) & WS_EX_TOPMOST);

  // The close box writes the file and leaves the window where it is.
  ::SendMessageA(window->handle, WM_CLOSE, 0, 0);
  EXPECT_TRUE(::IsWindowVisible(window->handle));
  framework::WindowRecord saved = SavedRecord(kWindowId);
  // Two of these flags come from creation, and the other three from maximising and the two menu
  // commands. The exact comparison also fails on an extra flag.
  EXPECT_EQ(saved.flags, framework::kWindowResizable | framework::kWindowSmallCaption |
                             framework::kWindowMaximised | framework::kWindowOnTaskbar |
                             framework::kWindowAlwaysOnTop);
  // The normal placement is the one from before maximising.
  EXPECT_EQ(saved.left, 50);
  EXPECT_EQ(saved.top, 50);
  EXPECT_EQ(saved.width, 300);
}

TEST_F(FrameworkWindowTest, LockedWindowRefusesMovesAndSizingCursors) {
  framework::FrameworkWindow* window = Create(kWindowId, framework::kWindowResizable, 80, 80);
  ASSERT_NE(window, nullptr);
  // A relayout with a rectangle places the hidden window there and shows it.
  window->Relayout(RECT{90, 70, 390, 270});
  Pump();
  EXPECT_TRUE(::IsWindowVisible(window->handle));
  RECT placed;
  ::GetWindowRect(window->handle, &placed);
  // The rectangle holds edges, not a size: 270 is top 70 plus height 200. Had the window stayed at
  // its creation position of 80, its bottom would be 280.
  EXPECT_EQ(placed.left, 90);
  EXPECT_EQ(placed.bottom, 270);
  ::SendMessageA(window->handle, framework::kMsgCommand, 0xF143, 0);  // Lock > Window
  RECT before;
  ::GetWindowRect(window->handle, &before);
  // Unlocked, this would start the system's move loop; locked, it is swallowed.
  ::SendMessageA(window->handle, WM_NCLBUTTONDOWN, HTCAPTION,
                 MAKELPARAM(before.left + 30, before.top + 8));
  ::SendMessageA(window->handle, WM_NCLBUTTONUP, HTCAPTION,
                 MAKELPARAM(before.left + 60, before.top + 40));
  RECT after;
  ::GetWindowRect(window->handle, &after);
  // The simulated drag runs 30 pixels right and 32 down, so a window that followed it would fail
  // both checks.
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  // TRUE tells the system that the cursor has been set and stops further processing. The bottom
  // right corner of a resizable window would otherwise get a diagonal sizing cursor.
  EXPECT_EQ(::SendMessageA(window->handle, WM_SETCURSOR, reinterpret_cast<WPARAM>(window->handle),
                           MAKELPARAM(HTBOTTOMRIGHT, WM_MOUSEMOVE)),
            TRUE);
  EXPECT_EQ(::GetCursor(), ::LoadCursor(nullptr, IDC_ARROW));
}

TEST_F(FrameworkWindowTest, CaptionlessFrameFollowsTheActiveWindow) {
  framework::FrameworkWindow* window = Create(kWindowId, framework::kWindowResizable, 100, 100);
  // The first window spans x from 100 to 400, so this one at 500 does not cover the corner pixel
  // sampled below.
  framework::FrameworkWindow* other = Create(kOtherId, 0, 500, 100);
  ASSERT_NE(window, nullptr);
  ASSERT_NE(other, nullptr);
  window->Show(SW_SHOW);
  other->Show(SW_SHOW);
  ::SendMessageA(window->handle, framework::kMsgCommand, 0xF123, 0);  // No Caption
  ASSERT_TRUE(window->flags & framework::kWindowNoCaption);

  // Parameter 1 asks for the entire frame to be repainted, and SendMessage returns only after that
  // is handled, so the pixel is read afterwards. The window DC includes the frame, which makes (0,
  // 0) the outer corner rather than the client area's.
  auto outer_top_left = [&] {
    ::SendMessageA(window->handle, WM_NCPAINT, 1, 0);
    HDC dc = ::GetWindowDC(window->handle);
    COLORREF colour = ::GetPixel(dc, 0, 0);
    ::ReleaseDC(window->handle, dc);
    return colour;
  };
  const framework::GraphicsResources& g = App().Graphics();
  ::SetForegroundWindow(window->handle);
  ::SetActiveWindow(window->handle);
  Pump();
  // Activation is asserted first because the colour below means nothing if the window did not
  // become active.
  ASSERT_EQ(App().ActiveWindowId(), kWindowId);
  EXPECT_EQ(outer_top_left(), g.Entry(10));
  testing_support::SaveScreenshot(window->handle, "no_caption_active");

  ::SetForegroundWindow(other->handle);
  ::SetActiveWindow(other->handle);
  Pump();
  ASSERT_EQ(App().ActiveWindowId(), kOtherId);
  // The same corner of the first window must now have entry 18 instead of 10, since the other
  // window is active.
  EXPECT_EQ(outer_top_left(), g.Entry(18));
}

}  // namespace
