// Registering the framework's window classes, once per process.
#pragma once

#include <windows.h>

namespace framework {

// Registers the class unless it exists already; false when it neither exists nor
// could be registered. cursor is a system cursor id (IDC_...) or null for none.
inline bool RegisterWindowClassOnce(HINSTANCE instance, const char* name, WNDPROC procedure,
                                    LPCSTR cursor, UINT style = 0, HICON icon = nullptr) {
  WNDCLASSEXA window_class{};
  window_class.cbSize = sizeof(window_class);
  if (::GetClassInfoExA(instance, name, &window_class)) return true;
  window_class = WNDCLASSEXA{};
  window_class.cbSize = sizeof(window_class);
  window_class.style = style;
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = instance;
  window_class.hCursor = cursor ? ::LoadCursorA(nullptr, cursor) : nullptr;
  window_class.hIcon = icon;
  window_class.lpszClassName = name;
  return ::RegisterClassExA(&window_class) != 0;
}

}  // namespace framework
