#include "options/unavailable_page.h"

#include "app/page_messages.h"

namespace options {
namespace {

BOOL CALLBACK DisableControl(HWND control, LPARAM) {
  ::EnableWindow(control, FALSE);
  return TRUE;
}

}  // namespace

HWND UnavailablePage::Create(HINSTANCE instance, HWND parent) {
  return Create(instance, MAKEINTRESOURCEA(template_id_), parent);
}

bool UnavailablePage::OnInit() {
  DialogPage::OnInit();
  // Every window inside the page, the parts of combo boxes included.
  ::EnumChildWindows(Handle(), DisableControl, 0);
  // Nothing can take the focus; the system must not look for a control that can.
  return false;
}

bool UnavailablePage::OnCommand(int id, int code, HWND control) {
  if (id == app::kPageOk || id == app::kPageApply || id == app::kPageCancel) return true;
  return DialogPage::OnCommand(id, code, control);
}

bool UnavailablePage::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  if (message == app::kMsgRefreshPages) {
    result = 0;
    return true;
  }
  return DialogPage::OnMessage(message, wparam, lparam, result);
}

}  // namespace options
