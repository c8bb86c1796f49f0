// idle_timer: the baseline of the idle-cost benchmark. A hidden window with a
// one-second timer and a message loop, doing nothing at each tick: what a tray
// program's clock costs at the least under Wine. Given a number, it ends after that
// many ticks; without one, when its window is closed.
#include <windows.h>

#include <cstdlib>

namespace {

constexpr char kClassName[] = "FlowtabIdleTimer";
constexpr UINT_PTR kTimerId = 1;
constexpr UINT kTimerMs = 1000;

long g_ticks_left = -1;  // -1: no limit

LRESULT CALLBACK HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_TIMER:
      if (g_ticks_left > 0 && --g_ticks_left == 0) DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(window, message, wparam, lparam);
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR command_line, int) {
  if (command_line != nullptr && *command_line != '\0') {
    g_ticks_left = std::strtol(command_line, nullptr, 10);
    if (g_ticks_left <= 0) return 2;
  }
  WNDCLASSA window_class = {};
  window_class.lpfnWndProc = HandleMessage;
  window_class.hInstance = instance;
  window_class.lpszClassName = kClassName;
  if (!RegisterClassA(&window_class)) return 1;
  // Never shown, like Flowtab's main window.
  HWND window = CreateWindowExA(0, kClassName, "Idle timer", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                CW_USEDEFAULT, 200, 100, nullptr, nullptr, instance, nullptr);
  if (window == nullptr || SetTimer(window, kTimerId, kTimerMs, nullptr) == 0) return 1;
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return 0;
}
