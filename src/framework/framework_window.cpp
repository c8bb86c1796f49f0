// Framework windows: creating and destroying them, placement files, styles from
// flags, and the framework's window procedure behind the program's (which hands
// the window menu's commands to framework/window_menu).
#include "framework/application.h"

#include <new>

#include "framework/chrome_drawing.h"
#include "framework/settings_store.h"
#include "framework/window_class.h"
#include "platform/win32/win32_handle.h"

namespace framework {
namespace {

void RecordPlacement(FrameworkWindow& window) {
  if (!::IsWindowVisible(window.handle)) return;
  if (::IsZoomed(window.handle))
    window.flags |= kWindowMaximised;
  else
    window.flags &= ~kWindowMaximised;
  if (!::IsZoomed(window.handle) && !::IsIconic(window.handle) && window.restyling == 0)
    ::GetWindowRect(window.handle, &window.normal);
}

}  // namespace

DWORD WindowStyleOf(uint32_t flags) {
  DWORD style = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_DLGFRAME | WS_SYSMENU;
  if (flags & kWindowResizable) style |= WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
  if (!(flags & kWindowNoCaption)) style |= WS_CAPTION;
  if (flags & kWindowMaximised) style |= WS_MAXIMIZE;
  return style;
}

DWORD WindowExStyleOf(uint32_t flags) {
  DWORD style = 0;
  if (flags & kWindowOnTaskbar) style |= WS_EX_APPWINDOW;
  if (flags & kWindowSmallCaption) style |= WS_EX_TOOLWINDOW;
  if (flags & kWindowAlwaysOnTop) style |= WS_EX_TOPMOST;
  return style;
}

void FrameworkWindow::Show(int show_command) {
  Relayout();
  if (show_command == SW_SHOW && ::IsIconic(handle)) show_command = SW_SHOWNORMAL;
  ::ShowWindow(handle, show_command);
  if (show_command == SW_SHOW) ::BringWindowToTop(handle);
}

void FrameworkWindow::LayOutDocks() {
  RECT area;
  ::GetClientRect(handle, &area);
  // No window of this program carries bars, so every area is 0 thick.
  const int top = 0, bottom = 0, left = 0, right = 0;
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  const RECT places[4] = {{0, 0, width, top},
                          {0, height - bottom, width, height},
                          {0, top, left, height - bottom},
                          {width - right, top, width, height - bottom}};
  for (int i = 0; i < 4; ++i)
    if (docks[i])
      ::MoveWindow(docks[i], places[i].left, places[i].top, places[i].right - places[i].left,
                   places[i].bottom - places[i].top, FALSE);
  client = RECT{left, top, width - right, height - bottom};
}

void FrameworkWindow::SetMinimumSize(int width, int height) {
  minimum_width = width;
  minimum_height = height;
}

void FrameworkWindow::Relayout() {
  RECT rect;
  ::GetClientRect(handle, &rect);
  LPARAM size = MAKELPARAM(rect.right - rect.left, rect.bottom - rect.top);
  // Twice, as bars may change thickness after the first layout.
  ::SendMessageA(handle, WM_SIZE, SIZE_RESTORED, size);
  ::SendMessageA(handle, WM_SIZE, SIZE_RESTORED, size);
}

void FrameworkWindow::Relayout(const RECT& rect) {
  ::SetWindowPos(handle, nullptr, rect.left, rect.top, rect.right - rect.left,
                 rect.bottom - rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
  Relayout();
  Show(SW_SHOW);
}

void FrameworkWindow::SaveSettings() {
  WindowRecord record;
  record.left = static_cast<int16_t>(normal.left);
  record.top = static_cast<int16_t>(normal.top);
  record.width = static_cast<uint16_t>(normal.right - normal.left);
  record.height = static_cast<uint16_t>(normal.bottom - normal.top);
  record.flags = flags;
  uint8_t image[kWindowRecordBytes];
  EncodeWindowRecord(record, image);
  Settings().Write("Win", id, image, kWindowRecordBytes);
}

void FrameworkWindow::Restyle() {
  ++restyling;
  bool was_visible = ::IsWindowVisible(handle) != FALSE;
  if (was_visible) Show(SW_HIDE);
  DWORD style = WindowStyleOf(flags) & ~WS_MAXIMIZE;
  DWORD ex_style = WindowExStyleOf(flags);
  ::SetWindowLongPtrA(handle, GWL_STYLE, static_cast<LONG_PTR>(style));
  ::SetWindowLongPtrA(handle, GWL_EXSTYLE, static_cast<LONG_PTR>(ex_style));
  ::SendMessageA(handle, kMsgStylesChanged, style, ex_style);
  if (was_visible && !(flags & kWindowHidden))
    Show((flags & kWindowMaximised) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
  ::SetWindowPos(handle, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  --restyling;
}

LRESULT CALLBACK FrameworkWindowProc(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
  // A window of another kind, or one let go, gets the default handling.
  auto* window = dynamic_cast<FrameworkWindow*>(WindowObject::FromHandle(handle));
  if (!window || window->handle != handle) return ::DefWindowProcA(handle, message, wparam, lparam);
  return window->HandleFrameworkMessage(message, wparam, lparam);
}

LRESULT FrameworkWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // While it is being made, the window is not set up yet: its messages get the
  // default handling, as they would before the program's procedure is in place.
  if (window != handle) return ::DefWindowProcA(window, message, wparam, lparam);
  return HandleFrameworkMessage(message, wparam, lparam);
}

LRESULT FrameworkWindow::HandleFrameworkMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  Application& app = App();

  if (message == app.TaskbarCreatedMessage() && message != 0) {
    ::SendMessageA(handle, kMsgTaskbarCreated, 0, 0);
    return 0;
  }
  switch (message) {
    case WM_CLOSE:
    case WM_DESTROY:
      SaveSettings();
      return 0;
    case WM_SIZE:
      LayOutDocks();
      ::SendMessageA(handle, kMsgResized, wparam, lparam);
      if (busy)
        ::SetWindowPos(busy, nullptr, 0, 0, LOWORD(lparam), HIWORD(lparam),
                       SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
      RecordPlacement(*this);
      return 0;
    case WM_MOVE:
      RecordPlacement(*this);
      return 0;
    case WM_ACTIVATE: {
      if (LOWORD(wparam) != WA_INACTIVE)
        app.SetActiveWindowId(id);
      else if (app.ActiveWindowId() == id && !app.MenuTracking())
        app.SetActiveWindowId(-1);
      for (int i = 0; i < app.WindowCount(); ++i) {
        FrameworkWindow* other = app.WindowAt(i);
        ::SendMessageA(other->handle, WM_NCACTIVATE, app.ActiveWindowId() == other->id, 0);
        if (other->flags & kWindowNoCaption) ::SendMessageA(other->handle, WM_NCPAINT, 1, 0);
      }
      return 0;
    }
    case WM_NCPAINT: {
      // A window without caption gets the framework's own four-shade frame.
      if (flags & kWindowNoCaption) {
        PaintCaptionlessFrame(handle, app.ActiveWindowId() == id, app.Graphics().Entries());
        return 0;
      }
      // Others first bring every caption in line with the framework's active
      // window; the guard keeps a system that paints captions through WM_NCPAINT
      // from coming back here without end.
      static bool g_in_ncpaint = false;
      if (!g_in_ncpaint) {
        g_in_ncpaint = true;
        ::SendMessageA(handle, WM_ACTIVATE, app.ActiveWindowId() == id ? WA_ACTIVE : WA_INACTIVE,
                       0);
        g_in_ncpaint = false;
      }
      break;
    }
    case WM_NCACTIVATE:
      if (flags & kWindowNoCaption) {
        // The default would draw the system's frame over the framework's.
        PaintCaptionlessFrame(handle, app.ActiveWindowId() == id, app.Graphics().Entries());
        return TRUE;
      }
      return ::DefWindowProcA(handle, message, app.ActiveWindowId() == id, lparam);
    case WM_ACTIVATEAPP:
      if (!wparam) {
        app.SetActiveWindowId(-1);
        app.CloseMenus();
      }
      return ::DefWindowProcA(handle, message, wparam, lparam);
    case WM_SETCURSOR:
      if (flags & kWindowLockWindow) {
        ::SetCursor(::LoadCursor(nullptr, busy ? IDC_WAIT : IDC_ARROW));
        return TRUE;
      }
      break;
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONUP:
      if (flags & kWindowLockWindow) {
        ::SetForegroundWindow(handle);
        return 0;
      }
      break;
    case WM_NCRBUTTONDOWN:
      return 0;
    case WM_NCRBUTTONUP:
      ::SendMessageA(handle, kMsgContextMenu, wparam, lparam);
      return 0;
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      info->ptMinTrackSize.x = minimum_width;
      info->ptMinTrackSize.y = minimum_height;
      return 0;
    }
    case WM_COMMAND: {
      // A shortcut of a disabled command does nothing, as its greyed row would.
      const CommandRecord* command = app.Commands().Find(LOWORD(wparam));
      if (HIWORD(wparam) == 1 && command && !(command->style & kStyleEnabled)) return 0;
      return ::SendMessageA(handle, kMsgCommand, wparam, lparam);
    }
    case WM_ENDSESSION:
      app.SaveSettings();
      if (app.ServiceMode()) return 0;
      break;
    case kMsgCommand:
      app.GetWindowMenu().Run(*this, static_cast<uint16_t>(LOWORD(wparam)));
      return 0;
    case kMsgContextMenu: {
      POINT cursor;
      ::GetCursorPos(&cursor);
      app.OpenPopupMenu(kWindowMenuId, cursor, this);
      return 0;
    }
    case kMsgPopupOpening:
      if (LOWORD(wparam) == kWindowMenuId)
        return reinterpret_cast<LRESULT>(app.GetWindowMenu().Build(*this));
      return 0;
    case kMsgSetOpenMenu:
      open_menu = static_cast<uint32_t>(wparam);
      return 0;
    case kMsgGetOpenMenu:
      return open_menu;
    case kMsgShowNormal:
      Show(SW_SHOWNORMAL);
      return 0;
    case kMsgIdentify:
    case kMsgIdentify2:
      return app.Identification();
    default:
      break;
  }
  return ::DefWindowProcA(handle, message, wparam, lparam);
}

FrameworkWindow* Application::FindWindowById(uint16_t window_id) const {
  for (FrameworkWindow* window : windows_)
    if (window->id == window_id) return window;
  return nullptr;
}

FrameworkWindow* Application::FindWindowByHandle(HWND handle) const {
  if (!handle) return nullptr;
  for (FrameworkWindow* window : windows_)
    if (window->handle == handle) return window;
  return nullptr;
}

void Application::WriteRunningRecord(HWND window) {
  // Window handles are 32-bit values even on 64-bit Windows.
  uint32_t value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
  Settings().Write("Running", -1, &value, kRunningRecordBytes);
}

bool Application::RegisterWindowClasses(int icon_resource) {
  HICON icon = ::LoadIconA(instance_, MAKEINTRESOURCEA(icon_resource));
  if (!RegisterWindowClassOnce(instance_, "TovWindow", WindowObject::BoundProc, IDC_ARROW, 0, icon))
    return false;
  RegisterWindowClassOnce(instance_, "TovBusy", ::DefWindowProcA, IDC_WAIT);
  if (!RegisterWindowClassOnce(instance_, kDockClass, ::DefWindowProcA, IDC_ARROW)) return false;
  RegisterWindowClassOnce(instance_, "TovPhantom", ::DefWindowProcA, nullptr);
  return true;
}

int Application::CreateFrameworkWindow(uint16_t window_id, WindowProcedure procedure,
                                       const char* title, int icon_resource, uint32_t window_flags,
                                       int x, int y, int width, int height) {
  // 1. The entry, in ascending id order.
  auto* window = new (std::nothrow) FrameworkWindow();
  if (!window) return -1;
  window->id = window_id;
  window->flags = window_flags;
  int position = 0;
  while (position < windows_.Count() && windows_[position]->id < window_id) ++position;
  if (windows_.Insert(position, window) < 0) {
    delete window;
    return -1;
  }
  auto fail = [&]() {
    int index = -1;
    for (int i = 0; i < windows_.Count(); ++i)
      if (windows_[i] == window) index = i;
    if (index >= 0) windows_.Remove(index);
    delete window;
    return -1;
  };

  // 2. Classes and the phantom owner.
  if (!RegisterWindowClasses(icon_resource)) return fail();
  if (!phantom_)
    phantom_ = ::CreateWindowExA(WS_EX_TOOLWINDOW, "TovPhantom", "", WS_POPUP, 0, 0, 0, 0, nullptr,
                                 nullptr, instance_, nullptr);

  // 3. Default placement on the monitor of point (0, 0), cascaded by id.
  RECT monitor_rect{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  if (::GetMonitorInfoA(::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor))
    monitor_rect = monitor.rcMonitor;
  int monitor_width = monitor_rect.right - monitor_rect.left;
  int monitor_height = monitor_rect.bottom - monitor_rect.top;
  if (width == 0) width = monitor_width * 2 / 3;
  if (height == 0) height = monitor_height * 2 / 3;
  if (x == 0) x = monitor_rect.left + (monitor_width - width) / 2 + 40 * window_id;
  if (y == 0) y = monitor_rect.top + (monitor_height - height) / 2 + 40 * window_id;
  int span_x = monitor_rect.right - width;
  int span_y = monitor_rect.bottom - height;
  if (span_x > 0) x %= span_x;
  if (span_y > 0) y %= span_y;

  // 4. The saved placement, unless the layout changed.
  WindowRecord record;
  record.left = static_cast<int16_t>(x);
  record.top = static_cast<int16_t>(y);
  record.width = static_cast<uint16_t>(width);
  record.height = static_cast<uint16_t>(height);
  record.flags = window_flags;
  if (!layout_changed_) {
    uint8_t image[kWindowRecordBytes];
    EncodeWindowRecord(record, image);
    Settings().Read("Win", window_id, image, kWindowRecordBytes);
    record = DecodeWindowRecord(image);
  }
  window->flags = record.flags;
  window->normal =
      RECT{record.left, record.top, record.left + record.width, record.top + record.height};

  // 5. The window, hidden for now, bound to its entry.
  HWND handle =
      window->CreateBoundWindow(WindowExStyleOf(window->flags), "TovWindow", title,
                                WindowStyleOf(window->flags) & ~WS_VISIBLE, record.left, record.top,
                                record.width, record.height, phantom_, nullptr, instance_);
  if (!handle) return fail();
  window->handle = handle;

  // 6. The program's procedure first, the framework's behind it.
  if (procedure) ::SetWindowLongPtrA(handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure));

  // 7. The program sees WM_CREATE too.
  CREATESTRUCTA create{};
  ::SendMessageA(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create));

  // 8. Placement file.
  window->SaveSettings();

  // 9. The four dock areas: top, bottom, left, right. They hold the window's bars
  // (none in this program) and take no room without them.
  for (HWND& dock : window->docks) {
    dock = ::CreateWindowExA(0, kDockClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0, 0,
                             handle, nullptr, instance_, nullptr);
    if (!dock) {
      WindowObject::Unbind(handle);
      ::DestroyWindow(handle);
      window->handle = nullptr;
      return fail();
    }
  }
  window->LayOutDocks();

  if (windows_.Count() > 0 && windows_[0] == window) WriteRunningRecord(handle);

  for (int i = 0; i < windows_.Count(); ++i)
    if (windows_[i] == window) return i;
  return -1;
}

void Application::DestroyFrameworkWindow(uint16_t window_id) {
  for (int i = 0; i < windows_.Count(); ++i) {
    FrameworkWindow* window = windows_[i];
    if (window->id != window_id) continue;
    // Its menus go with it (the system would destroy the popups it owns anyway).
    if (menus_.Owner() == window) menus_.CloseAll();
    RemoveTrayIcon(*window);
    if (window->handle) ::DestroyWindow(window->handle);
    windows_.Remove(i);
    delete window;
    if (i == 0 && windows_.Count() > 0) WriteRunningRecord(windows_[0]->handle);
    return;
  }
}

}  // namespace framework
