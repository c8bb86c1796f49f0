// The message loop and the key routing shared by both loops: menu keys, the
// lone Alt, accelerators and dialog navigation.
#include "framework/application.h"

#include <cstring>

#include "base/growable_array.h"

namespace framework {
namespace {

// 1 for the keys that turn to a dialog's next page, -1 for the previous one, 0
// for every other key.
int PageStep(WPARAM key) {
  if (::GetKeyState(VK_CONTROL) >= 0 || ::GetKeyState(VK_MENU) < 0) return 0;
  const bool shift = ::GetKeyState(VK_SHIFT) < 0;
  if (key == VK_TAB) return shift ? -1 : 1;
  if (shift) return 0;
  if (key == VK_NEXT) return 1;
  if (key == VK_PRIOR) return -1;
  return 0;
}

}  // namespace

int Application::Run() {
  const auto& entries = commands_.Accelerators();
  if (!accelerators_ && entries.Count() > 0) {
    base::GrowableArray<ACCEL> table;
    for (const AcceleratorEntry& entry : entries) {
      ACCEL accel{};
      accel.fVirt = entry.key_flags;
      accel.key = entry.virtual_key;
      accel.cmd = entry.command_id;
      table.Append(accel);
    }
    accelerators_ = ::CreateAcceleratorTableA(table.begin(), table.Count());
  }
  looping_ = true;
  MSG message;
  int code = 0;
  for (;;) {
    BOOL got = ::GetMessageA(&message, nullptr, 0, 0);
    if (got == 0) {
      code = static_cast<int>(message.wParam);
      break;
    }
    if (got == -1) break;
    TranslateAndDispatch(message);
  }
  looping_ = false;
  return code;
}

void Application::PumpMessages() {
  MSG message;
  while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // Keep the quit for the main loop, which is what it is meant for.
      ::PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    TranslateAndDispatch(message);
  }
}

void Application::TranslateAndDispatch(MSG& message) {
  if (menus_.Tracking()) {
    switch (message.message) {
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_MBUTTONDOWN:
      case WM_NCLBUTTONDOWN:
      case WM_NCRBUTTONDOWN:
      case WM_NCMBUTTONDOWN:
        // A press outside the menus closes them; the press itself goes on.
        if (!menus_.IsMenuWindow(message.hwnd)) menus_.CloseAll();
        break;
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
        if (menus_.HandleKey(message.wParam)) return;
        break;
      case WM_KEYUP:
        if (message.wParam == VK_RETURN || message.wParam == VK_ESCAPE ||
            (message.wParam >= VK_LEFT && message.wParam <= VK_DOWN))
          return;
        break;
      default:
        break;
    }
  }
  // Alt pressed and released alone goes to the active framework window, which may
  // open a menu of its own; the system's menu-bar handling never sees it. The
  // release of an Alt that closed the menus only closes them.
  if (message.message == WM_SYSKEYUP && message.wParam == VK_MENU) {
    const bool closed_by_alt = menus_.TakeAltClosed();
    if (menus_.Tracking() || closed_by_alt) {
      menus_.CloseAll();
      return;
    }
    if (active_window_id_ >= 0) {
      if (FrameworkWindow* active = FindWindowById(static_cast<uint16_t>(active_window_id_)))
        ::SendMessageA(active->handle, kMsgAltReleased, 0, 0);
    }
    return;
  }
  HWND foreground = ::GetForegroundWindow();
  DWORD owner = 0;
  if (foreground) ::GetWindowThreadProcessId(foreground, &owner);
  if (owner != process_id_) foreground = nullptr;
  if (foreground && accelerators_ && ::TranslateAcceleratorA(foreground, accelerators_, &message))
    return;
  if (foreground) {
    char class_name[16] = {};
    ::GetClassNameA(foreground, class_name, sizeof(class_name));
    const bool dialog = std::strcmp(class_name, "#32770") == 0;
    // Ctrl+Tab and Ctrl+PgDn turn a dialog's pages; the dialog manager would take
    // Ctrl+Tab for a plain Tab.
    if (dialog && message.message == WM_KEYDOWN) {
      const int step = PageStep(message.wParam);
      if (step != 0 && ::SendMessageA(foreground, kMsgTurnPage, static_cast<WPARAM>(step), 0) == 1)
        return;
    }
    if (dialog && ::IsDialogMessageA(foreground, &message)) return;
  }
  ::TranslateMessage(&message);
  ::DispatchMessageA(&message);
}

}  // namespace framework
