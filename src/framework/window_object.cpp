#include "framework/window_object.h"

namespace framework {

LRESULT CALLBACK WindowObject::BoundProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  WindowObject* object = FromHandle(window);
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lparam);
    object = create ? static_cast<WindowObject*>(create->lpCreateParams) : nullptr;
    if (object) ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
  }
  if (!object) return ::DefWindowProcA(window, message, wparam, lparam);
  LRESULT result = object->HandleMessage(window, message, wparam, lparam);
  if (message == WM_NCDESTROY) Unbind(window);
  return result;
}

WindowObject* WindowObject::FromHandle(HWND window) {
  return window ? reinterpret_cast<WindowObject*>(::GetWindowLongPtrA(window, GWLP_USERDATA))
                : nullptr;
}

void WindowObject::Unbind(HWND window) {
  if (window) ::SetWindowLongPtrA(window, GWLP_USERDATA, 0);
}

HWND WindowObject::CreateBoundWindow(DWORD ex_style, const char* class_name, const char* title,
                                     DWORD style, int x, int y, int width, int height, HWND parent,
                                     HMENU menu, HINSTANCE instance) {
  // Through WindowObject*, which is what the procedure reads back.
  WindowObject* self = this;
  return ::CreateWindowExA(ex_style, class_name, title, style, x, y, width, height, parent, menu,
                           instance, self);
}

}  // namespace framework
