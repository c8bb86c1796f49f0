#include "framework/dialog_base.h"

#include "framework/application.h"

namespace framework {
namespace {

// Messages whose answer is the dialog procedure's own return value; all others
// answer through the dialog's message result.
bool AnswersDirectly(UINT message) {
  return (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) ||
         message == WM_COMPAREITEM || message == WM_VKEYTOITEM || message == WM_CHARTOITEM ||
         message == WM_QUERYDRAGICON || message == WM_INITDIALOG;
}

}  // namespace

DialogBase::~DialogBase() {
  if (window_ && !modal_) ::DestroyWindow(window_);
}

INT_PTR DialogBase::RunModal(HINSTANCE instance, const char* template_name, HWND owner) {
  modal_ = true;
  INT_PTR result =
      ::DialogBoxParamA(instance, template_name, owner, DialogProc, reinterpret_cast<LPARAM>(this));
  modal_ = false;
  return result;
}

INT_PTR DialogBase::RunModal(HINSTANCE instance, const DLGTEMPLATE* dialog_template, HWND owner) {
  modal_ = true;
  INT_PTR result = ::DialogBoxIndirectParamA(instance, dialog_template, owner, DialogProc,
                                             reinterpret_cast<LPARAM>(this));
  modal_ = false;
  return result;
}

HWND DialogBase::Create(HINSTANCE instance, const char* template_name, HWND parent) {
  modal_ = false;
  return ::CreateDialogParamA(instance, template_name, parent, DialogProc,
                              reinterpret_cast<LPARAM>(this));
}

HWND DialogBase::Create(HINSTANCE instance, const DLGTEMPLATE* dialog_template, HWND parent) {
  modal_ = false;
  return ::CreateDialogIndirectParamA(instance, dialog_template, parent, DialogProc,
                                      reinterpret_cast<LPARAM>(this));
}

void DialogBase::End(INT_PTR result) {
  if (!window_) return;
  if (modal_)
    ::EndDialog(window_, result);
  else
    ::DestroyWindow(window_);
}

DialogBase* DialogBase::FromHandle(HWND dialog) {
  return dialog ? reinterpret_cast<DialogBase*>(::GetWindowLongPtrA(dialog, DWLP_USER)) : nullptr;
}

bool DialogBase::OnCommand(int id, int code, HWND) {
  if ((id == IDOK || id == IDCANCEL) && code == BN_CLICKED) {
    End(id);
    return true;
  }
  return false;
}

bool DialogBase::OnNotify(int, const NMHDR&, LRESULT&) {
  return false;
}

bool DialogBase::OnMessage(UINT, WPARAM, LPARAM, LRESULT&) {
  return false;
}

void DialogBase::SetHelp(const char* file_name, const char* page, int help_button) {
  help_file_ = file_name;
  help_page_ = page;
  help_button_ = help_button;
}

INT_PTR CALLBACK DialogBase::DialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  DialogBase* self = FromHandle(dialog);
  if (message == WM_INITDIALOG) {
    // Only the dialog's creation binds it. Another program can post this message
    // too, with any lParam: once bound, a repeat is ignored, never followed.
    if (self) return FALSE;
    self = reinterpret_cast<DialogBase*>(lparam);
    if (!self) return TRUE;
    self->window_ = dialog;
    ::SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
  }
  if (!self) return FALSE;
  INT_PTR handled = self->Dispatch(message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    ::SetWindowLongPtrA(dialog, DWLP_USER, 0);
    self->window_ = nullptr;
  }
  return handled;
}

bool DialogBase::HelpRequested(UINT message, WPARAM wparam) const {
  if (!help_file_) return false;
  if (message == WM_HELP) return true;
  return message == WM_COMMAND && help_button_ != 0 && LOWORD(wparam) == help_button_ &&
         HIWORD(wparam) == BN_CLICKED;
}

INT_PTR DialogBase::Dispatch(UINT message, WPARAM wparam, LPARAM lparam) {
  LRESULT result = 0;
  if (HelpRequested(message, wparam)) {
    App().ShowHelp(help_file_, help_page_);
    ::SetWindowLongPtrA(window_, DWLP_MSGRESULT, TRUE);
    return TRUE;
  }
  switch (message) {
    case WM_INITDIALOG:
      return OnInit() ? TRUE : FALSE;
    case WM_COMMAND:
      return OnCommand(LOWORD(wparam), HIWORD(wparam), reinterpret_cast<HWND>(lparam)) ? TRUE
                                                                                       : FALSE;
    case WM_NOTIFY: {
      const auto* notice = reinterpret_cast<const NMHDR*>(lparam);
      if (!notice || !OnNotify(static_cast<int>(wparam), *notice, result)) return FALSE;
      break;
    }
    default:
      if (!OnMessage(message, wparam, lparam, result)) return FALSE;
      if (AnswersDirectly(message)) return static_cast<INT_PTR>(result);
      break;
  }
  // A dialog procedure answers through the dialog's message result.
  ::SetWindowLongPtrA(window_, DWLP_MSGRESULT, result);
  return TRUE;
}

void DialogPage::Reload() {
  changed_ = false;
  loading_ = true;
  Load();
  loading_ = false;
}

void DialogPage::MarkChanged() {
  if (!loading_) changed_ = true;
}

bool DialogPage::OnInit() {
  Reload();
  return true;
}

}  // namespace framework
