#include "framework/message_box.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/application.h"
#include "framework/dialog_helpers.h"
#include "framework/dialog_template.h"
#include "framework/message_box_layout.h"
#include "platform/win32/win32_handle.h"

namespace framework {
namespace {

// One control of the template, measured in dialog units; the system turns them into pixels by the
// dialog's font, which is why LayOut reads the real sizes back.
struct ControlSpec {
  int id;
  WORD class_atom;
  const char* text;
  DWORD style;
  int x, y, width, height;
};

// SS_NOPREFIX shows an ampersand in a message as it is, instead of underlining the next character.
constexpr DWORD kTextStyle = WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT | SS_NOPREFIX;
constexpr DWORD kDefaultButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON;
constexpr DWORD kPlainButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

// The entries for the icon, the first line and OK are the measure for the whole layout. LayOut
// moves the buttons without resizing them and takes the button size from OK alone, so all buttons
// must keep one size here. OK and Yes both start with the default style; LayOut later leaves it to
// a single button.
const ControlSpec kControls[] = {
    {kMessageIconControl, kStaticClassAtom, "", WS_CHILD | WS_VISIBLE | SS_ICON, 8, 6, 20, 20},
    {kMessageButtonOk, kButtonClassAtom, "OK", kDefaultButton, 8, 36, 50, 14},
    {kMessageButtonYes, kButtonClassAtom, "Yes", kDefaultButton, 66, 36, 50, 14},
    {kMessageButtonNo, kButtonClassAtom, "No", kPlainButton, 104, 36, 50, 14},
    {kMessageButtonCancel, kButtonClassAtom, "Cancel", kPlainButton, 36, 36, 50, 14},
    {kMessageFirstLineControl, kStaticClassAtom, "", kTextStyle, 36, 6, 119, 10},
    {kMessageRestControl, kStaticClassAtom, "", kTextStyle, 36, 17, 119, 10},
};

DialogTemplate BuildTemplate() {
  DialogTemplate t(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, 0, 180, 57,
                   "MS Sans Serif", 8);
  for (const ControlSpec& c : kControls)
    t.AddControl(c.id, c.class_atom, c.text, c.style, c.x, c.y, c.width, c.height);
  return t;
}

// Lives on the stack of RunMessageDialog and reaches the dialog as a pointer, which stays valid
// because that call returns only after the dialog has closed.
struct MessageRequest {
  const char* caption;
  const char* text;
  uint32_t style;
};

// The rectangle in the dialog's client coordinates: GetWindowRect answers in screen coordinates,
// and the mapping treats the rectangle as its two corner points.
RECT ControlRect(HWND dialog, int id) {
  RECT rect{};
  ::GetWindowRect(::GetDlgItem(dialog, id), &rect);
  ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

HFONT FrameworkFont(bool bold) {
  GraphicsResources& graphics = App().Graphics();
  HFONT font = bold ? graphics.BoldFont() : graphics.NormalFont();
  // A missing bold font falls back to the normal one, and a missing normal one to the system's
  // stock font, so text can be measured and drawn before the framework has fonts.
  if (!font) font = graphics.NormalFont();
  return font ? font : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
}

void PlaceControl(HWND control, const BoxRect& r) {
  ::SetWindowPos(control, nullptr, r.x, r.y, r.width, r.height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void SetIcon(HWND dialog, uint32_t kind) {
  const char* icon = nullptr;
  UINT sound = 0;
  switch (kind) {
    case kMessageError:
      icon = IDI_HAND;
      sound = MB_ICONHAND;
      break;
    case kMessageWarning:
      icon = IDI_EXCLAMATION;
      sound = MB_ICONEXCLAMATION;
      break;
    case kMessageInformation:
      icon = IDI_ASTERISK;
      sound = MB_ICONASTERISK;
      break;
    case kMessageQuestion:
      icon = IDI_QUESTION;
      sound = MB_ICONQUESTION;
      break;
    default:
      // Without a known kind there is neither a sound nor a picture, and the icon control stays
      // empty.
      return;
  }
  HICON handle = ::LoadIconA(nullptr, icon);  // shared: never destroyed
  ::MessageBeep(sound);
  ::SendDlgItemMessageA(dialog, kMessageIconControl, STM_SETICON, reinterpret_cast<WPARAM>(handle),
                        0);
}

// Fits the dialog to its message. The order counts: the fonts are set first, then the template's
// positions are read, and only then is anything moved, because those positions are the input of
// the layout.
void LayOut(HWND dialog, const MessageRequest& request) {
  ::SetWindowTextA(dialog, request.caption ? request.caption : "");
  const bool bold = (request.style & kMessageBoldFirstLine) != 0;
  HWND first = ::GetDlgItem(dialog, kMessageFirstLineControl);
  HWND rest = ::GetDlgItem(dialog, kMessageRestControl);
  // The lines are measured in the framework's fonts, so they are drawn in them too.
  ::SendMessageA(first, WM_SETFONT, reinterpret_cast<WPARAM>(FrameworkFont(bold)), FALSE);
  ::SendMessageA(rest, WM_SETFONT, reinterpret_cast<WPARAM>(FrameworkFont(false)), FALSE);

  MessageTemplateMetrics metrics;
  RECT text = ControlRect(dialog, kMessageFirstLineControl);
  RECT icon = ControlRect(dialog, kMessageIconControl);
  RECT ok = ControlRect(dialog, kMessageButtonOk);
  RECT outer{}, client{};
  ::GetWindowRect(dialog, &outer);
  ::GetClientRect(dialog, &client);
  metrics.text_x = text.left;
  metrics.text_y = text.top;
  metrics.icon_height = icon.bottom - icon.top;
  metrics.button_width = ok.right - ok.left;
  metrics.button_height = ok.bottom - ok.top;
  metrics.button_top = ok.top;
  metrics.dialog_width = outer.right - outer.left;
  metrics.dialog_height = outer.bottom - outer.top;
  // Left and right borders together: an outer width of 300 with a client width of 294 gives 6.
  metrics.frame_width = metrics.dialog_width - (client.right - client.left);

  MessageBoxLayout layout;
  {
    // The inner block gives the device context back as soon as the measuring is done.
    platform::ScopedWindowDc dc(dialog);
    // The layout calls this back for each piece of text it has to measure. The length goes along
    // because a string_view need not end in a zero, and the font is selected for this one call
    // only.
    auto measure = [&dc](std::string_view line, bool bold_line) {
      platform::ScopedSelection font(dc.Get(), FrameworkFont(bold_line));
      SIZE size{};
      ::GetTextExtentPoint32A(dc.Get(), line.data(), static_cast<int>(line.size()), &size);
      return TextExtent{size.cx, size.cy};
    };
    layout = LayOutMessageBox(metrics, request.text ? request.text : "", request.style, measure);
  }

  ::SetWindowTextA(first, layout.first_text.c_str());
  PlaceControl(first, layout.first);
  // A message that fits the first control has no use for the second, which is destroyed; the code
  // below must not use its handle again.
  if (layout.has_rest) {
    ::SetWindowTextA(rest, layout.rest_text.c_str());
    PlaceControl(rest, layout.rest);
  } else {
    ::DestroyWindow(rest);
  }
  ::SetWindowPos(dialog, nullptr, 0, 0, layout.dialog_width, layout.dialog_height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

  SetIcon(dialog, MessageIconKind(request.style));

  // Unused buttons are hidden rather than destroyed, so the second loop still finds every one by
  // its id.
  for (const MessageButtonPlace& place : layout.buttons) {
    HWND button = ::GetDlgItem(dialog, place.id);
    if (!place.visible) {
      ::ShowWindow(button, SW_HIDE);
      continue;
    }
    ::SetWindowPos(button, nullptr, place.x, layout.button_top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ::SendMessageA(dialog, DM_SETDEFID, static_cast<WPARAM>(layout.default_id), 0);
  // The message above only records which id Enter presses. The look is a style of each button, so
  // the default style is set on one and taken from the others, and the default caption turns bold.
  for (const MessageButtonPlace& place : layout.buttons) {
    HWND button = ::GetDlgItem(dialog, place.id);
    bool is_default = place.id == layout.default_id;
    ::SendMessageA(button, BM_SETSTYLE, is_default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    if (is_default)
      ::SendMessageA(button, WM_SETFONT, reinterpret_cast<WPARAM>(FrameworkFont(true)), FALSE);
  }

  App().PrepareDialog(dialog, true);
  // Preparing gives the dialog itself the focus, which hands it to the first
  // button; the default button is the one Enter must press.
  ::SetFocus(::GetDlgItem(dialog, layout.default_id));
}

INT_PTR CALLBACK MessageDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      // Laid out once, at creation; a repeat posted by another program carries
      // an lParam that is no request of ours.
      if (::GetWindowLongPtrA(dialog, DWLP_USER) != 0) return FALSE;
      ::SetWindowLongPtrA(dialog, DWLP_USER, 1);
      LayOut(dialog, *reinterpret_cast<const MessageRequest*>(lparam));
      return FALSE;  // the focus is set
    case WM_COMMAND: {
      int id = LOWORD(wparam);
      if (HIWORD(wparam) == BN_CLICKED && (id == kMessageButtonOk || id == kMessageButtonCancel ||
                                           id == kMessageButtonYes || id == kMessageButtonNo)) {
        ::EndDialog(dialog, id);
        return TRUE;
      }
      return FALSE;
    }
    case WM_CLOSE:
      ::EndDialog(dialog, kMessageButtonCancel);
      return TRUE;
    default:
      return FALSE;
  }
}

// The framework windows belong to the thread that made them; another thread
// leaves them alone.
bool OnWindowThread(const Application& app) {
  HWND phantom = app.PhantomWindow();
  // Without a phantom window there is no thread to compare with, so the caller counts as the
  // window thread.
  return !phantom || ::GetWindowThreadProcessId(phantom, nullptr) == ::GetCurrentThreadId();
}

bool OfThisThread(HWND window) {
  return window && ::GetWindowThreadProcessId(window, nullptr) == ::GetCurrentThreadId();
}

int ShowText(Application& app, HWND owner, const char* caption, const char* text, uint32_t style,
             int focus_control) {
  bool window_thread = OnWindowThread(app);
  // The foreground window can belong to another thread or program, or be null; the thread test
  // below sorts those cases out.
  if (!owner) owner = ::GetForegroundWindow();
  // A modal box disables its owner, so only a window of the calling thread may
  // own it: disabling and showing another thread's window would wait on that
  // thread, which may itself be waiting for this one. A worker's box stands
  // alone and leaves the user-interface thread's windows as they are.
  if (!OfThisThread(owner)) owner = nullptr;
  // A hidden owner stays hidden (the main window is never shown); a minimised
  // one comes back so that the box is seen with it.
  if (owner && ::IsWindowVisible(owner)) {
    // The framework's window list is searched on its own thread only; other owners are shown
    // through the system directly.
    FrameworkWindow* framework_window = window_thread ? app.FindWindowByHandle(owner) : nullptr;
    if (framework_window)
      framework_window->Show(SW_SHOW);
    else
      ::ShowWindow(owner, ::IsIconic(owner) ? SW_RESTORE : SW_SHOW);
    ::SetForegroundWindow(owner);
  }
  // SetBusy creates and destroys child windows of the framework's windows, which is work for their
  // thread. Another thread only enters the modal state. The same flag chooses the way out after
  // the dialog, so both calls stay paired.
  if (window_thread)
    app.SetBusy(true);
  else
    app.EnterModal();
  int result = RunMessageDialog(owner, caption ? caption : app.ProductName(), text, style);
  if (window_thread)
    app.SetBusy(false);
  else
    app.LeaveModal();
  // Comes last because the owner is disabled while the dialog runs and could not take the focus
  // earlier; 0 leaves the focus alone.
  if (owner && focus_control != 0) FocusDialogItem(owner, focus_control);
  return result;
}

}  // namespace

// Runs the dialog without touching owner visibility or busy state, and returns the pressed
// button's id. The template is built on the first call and used again by later ones.
int RunMessageDialog(HWND owner, const char* caption, const char* text, uint32_t style) {
  static const DialogTemplate dialog_template = BuildTemplate();
  char shown[kMessageTextCharacters + 1];
  // The fixed format keeps percent signs in the text literal; longer text is cut to the buffer and
  // null becomes empty.
  std::snprintf(shown, sizeof(shown), "%s", text ? text : "");
  MessageRequest request{caption, shown, style};
  HINSTANCE instance = App().Instance() ? App().Instance() : ::GetModuleHandleA(nullptr);
  INT_PTR result = ::DialogBoxIndirectParamA(instance, dialog_template.Get(), owner,
                                             MessageDialogProc, reinterpret_cast<LPARAM>(&request));
  // The system answers -1 or 0 when the dialog could not be run, which callers see as Cancel.
  if (result <= 0) return kMessageButtonCancel;
  return static_cast<int>(result);
}

int Application::ShowMessage(HWND owner, const char* caption, const char* text, uint32_t style) {
  return ShowText(*this, owner, caption, text, style, 0);
}

// Takes a printf format, so a literal percent sign must be doubled. The values follow
// focus_control, which therefore has to be given even when it is 0.
int Application::ShowMessage(HWND owner, const char* caption, const char* format, uint32_t style,
                             int focus_control, ...) {
  char text[kMessageTextCharacters + 1];
  va_list args;
  va_start(args, focus_control);
  std::vsnprintf(text, sizeof(text), format ? format : "", args);
  va_end(args);
  return ShowText(*this, owner, caption, text, style, focus_control);
}

// Nested boxes count up: on, on, off leaves depth 1 and the covers in place, and the second off
// removes them. EnterModal and LeaveModal still run once per level. A nested on walks the windows
// again, which covers newly added ones and fits existing covers to the current client size.
void Application::SetBusy(bool on) {
  if (on) {
    ++busy_depth_;
    EnterModal();
  } else {
    // An off without its on would end another box's modality.
    if (busy_depth_ == 0) return;
    --busy_depth_;
    LeaveModal();
    // An inner dialog that closes leaves the outer one's busy windows.
    if (busy_depth_ > 0) return;
  }
  for (FrameworkWindow* window : windows_) {
    if (on) {
      if (!window->busy)
        window->busy = ::CreateWindowExA(WS_EX_TRANSPARENT, "TovBusy", "TOVBUSY", WS_CHILD, 0, 0, 0,
                                         0, window->handle, nullptr, instance_, nullptr);
      if (!window->busy) continue;
      RECT client{};
      ::GetClientRect(window->handle, &client);
      // Above the window's own children, so that it takes every click.
      ::SetWindowPos(window->busy, HWND_TOP, 0, 0, client.right, client.bottom,
                     SWP_SHOWWINDOW | SWP_NOREDRAW | SWP_NOACTIVATE);
    } else if (window->busy) {
      ::SetWindowPos(
          window->busy, nullptr, 0, 0, 0, 0,
          SWP_HIDEWINDOW | SWP_NOREDRAW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      ::DestroyWindow(window->busy);
      // The null handle is what makes the next on create a new cover.
      window->busy = nullptr;
    }
  }
}

}  // namespace framework
