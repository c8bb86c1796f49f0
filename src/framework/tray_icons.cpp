// The tray icons of framework windows: one per window, the window's id as the
// icon's, with the framework's callback message.
#include "framework/application.h"

#include <shellapi.h>

#include <cstdarg>
#include <cstdio>

#include "base/os_bits.h"

namespace framework {

void Application::RemoveTrayIcon(FrameworkWindow& window) {
  if (window.tray_icon_added) {
    NOTIFYICONDATAA data{};
    data.cbSize = sizeof(data);
    data.hWnd = window.handle;
    data.uID = window.id;
    ::Shell_NotifyIconA(NIM_DELETE, &data);
    window.tray_icon_added = false;
  }
  window.tray_icon.Reset();
}

bool Application::ShowTrayIcon(FrameworkWindow& window, platform::ScopedIcon icon) {
  NOTIFYICONDATAA data{};
  data.cbSize = sizeof(data);
  data.hWnd = window.handle;
  data.uID = window.id;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = kMsgTrayNotify;
  data.hIcon = icon.Get();
  std::snprintf(data.szTip, sizeof(data.szTip), "%s", window.tray_tip);
  // Modified every second; added only when that fails (the first time, or once
  // the taskbar was made anew).
  bool done = ::Shell_NotifyIconA(NIM_MODIFY, &data) || ::Shell_NotifyIconA(NIM_ADD, &data);
  if (!done) return false;
  // The window keeps the icon it shows; the one shown before goes.
  window.tray_icon = std::move(icon);
  window.tray_icon_added = true;
  return true;
}

bool Application::SetTrayIcon(uint16_t window_id, int icon_resource, const char* tip_format, ...) {
  FrameworkWindow* window = FindWindowById(window_id);
  if (!window) return false;
  if (icon_resource == -1) {
    RemoveTrayIcon(*window);
    return true;
  }
  if (tip_format) {
    va_list args;
    va_start(args, tip_format);
    std::vsnprintf(window->tray_tip, sizeof(window->tray_tip), tip_format, args);
    va_end(args);
  }
  UINT load = (os_bits_ & base::kOsOlderThanXp) ? LR_VGACOLOR : LR_DEFAULTCOLOR;
  platform::ScopedIcon icon(static_cast<HICON>(
      ::LoadImageA(instance_, MAKEINTRESOURCEA(icon_resource), IMAGE_ICON, 16, 16, load)));
  return ShowTrayIcon(*window, std::move(icon));
}

bool Application::SetTrayIconHandle(uint16_t window_id, platform::ScopedIcon icon,
                                    const char* tip) {
  FrameworkWindow* window = FindWindowById(window_id);
  if (!window) return false;
  if (!icon.Get()) {
    RemoveTrayIcon(*window);
    return true;
  }
  if (tip) std::snprintf(window->tray_tip, sizeof(window->tray_tip), "%s", tip);
  return ShowTrayIcon(*window, std::move(icon));
}

}  // namespace framework
