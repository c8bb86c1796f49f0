// Windows whose procedure is an object's method. The object is bound to its
// window while the window is being made: CreateWindowEx hands it over as the
// creation parameter, and WM_NCCREATE, the first message of a window, stores it
// in the window's user data. From then on, up to WM_NCDESTROY, every message
// goes to the object's handler. One object may serve several windows; the
// handler is told which one a message is for.
#pragma once

#include <windows.h>

namespace framework {

class WindowObject {
 public:
  WindowObject() = default;
  virtual ~WindowObject() = default;
  WindowObject(const WindowObject&) = delete;
  WindowObject& operator=(const WindowObject&) = delete;

  // The procedure of every window class whose windows are bound to objects.
  // A window of such a class made without an object gets the default handling.
  static LRESULT CALLBACK BoundProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  // The object the window is bound to, or null.
  static WindowObject* FromHandle(HWND window);
  // Ends the binding early: the window's later messages get the default
  // handling (for a window that is destroyed after its object has let it go).
  static void Unbind(HWND window);

  // Creates a window of a class whose procedure is BoundProc, bound to this
  // object; null when it could not be made.
  HWND CreateBoundWindow(DWORD ex_style, const char* class_name, const char* title, DWORD style,
                         int x, int y, int width, int height, HWND parent, HMENU menu,
                         HINSTANCE instance);

 protected:
  // Every message of a window bound to this object, WM_NCCREATE and
  // WM_NCDESTROY included; the binding ends after WM_NCDESTROY.
  virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) = 0;
};

// Binds windows to a method of another object: an object that serves windows
// of several kinds holds one of these for each kind.
template <typename Owner, LRESULT (Owner::*Method)(HWND, UINT, WPARAM, LPARAM)>
class WindowMethod : public WindowObject {
 public:
  explicit WindowMethod(Owner& owner) : owner_(owner) {}

 protected:
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override {
    return (owner_.*Method)(window, message, wparam, lparam);
  }

 private:
  Owner& owner_;
};

}  // namespace framework
