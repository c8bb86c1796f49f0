// Window objects under Wine: bound from the window's first message to its last,
// and let go after it.
#include "framework/window_object.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "framework/window_class.h"

namespace {

constexpr char kClass[] = "FlowtabTestBound";

class Recorder : public framework::WindowObject {
 public:
  std::vector<UINT> messages;
  HWND window_at_create = nullptr;

 protected:
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override {
    messages.push_back(message);
    if (message == WM_CREATE) window_at_create = window;
    return ::DefWindowProcA(window, message, wparam, lparam);
  }
};

TEST(WindowObject, SeesEveryMessageFromCreationToDestruction) {
  HINSTANCE instance = ::GetModuleHandleA(nullptr);
  ASSERT_TRUE(framework::RegisterWindowClassOnce(instance, kClass,
                                                 framework::WindowObject::BoundProc, IDC_ARROW));
  Recorder recorder;
  HWND window =
      recorder.CreateBoundWindow(0, kClass, "", WS_POPUP, 0, 0, 40, 40, nullptr, nullptr, instance);
  ASSERT_NE(window, nullptr);
  ASSERT_FALSE(recorder.messages.empty());
  EXPECT_EQ(recorder.messages.front(), static_cast<UINT>(WM_NCCREATE));
  EXPECT_EQ(recorder.window_at_create, window);
  EXPECT_EQ(framework::WindowObject::FromHandle(window), &recorder);

  ::SendMessageA(window, WM_USER + 5, 0, 0);
  EXPECT_EQ(recorder.messages.back(), static_cast<UINT>(WM_USER + 5));
  ::DestroyWindow(window);
  EXPECT_EQ(recorder.messages.back(), static_cast<UINT>(WM_NCDESTROY));

  // A window of the class made without an object is left to the default.
  HWND plain =
      ::CreateWindowExA(0, kClass, "", WS_POPUP, 0, 0, 40, 40, nullptr, nullptr, instance, nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(framework::WindowObject::FromHandle(plain), nullptr);
  size_t seen = recorder.messages.size();
  ::SendMessageA(plain, WM_USER + 5, 0, 0);
  ::DestroyWindow(plain);
  EXPECT_EQ(recorder.messages.size(), seen);
}

}  // namespace
