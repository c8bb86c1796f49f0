/*
 * Shows a small modal dialog from a template built in memory. ShowAboutBox lays out the controls
 * with their name and version texts empty, and AboutBox fills them in OnInit, once the window
 * exists. The Help button and F1 both end in RequestManual, which posts a message to the window
 * the caller named.
 */
#include "framework/about_box.h"

#include "framework/application.h"
#include "framework/dialog_base.h"
#include "framework/dialog_helpers.h"
#include "framework/dialog_template.h"

namespace framework {
namespace {

class AboutBox : public DialogBase {
 public:
  AboutBox(int icon_resource, const char* version_text, HWND manual_window)
      : icon_resource_(icon_resource), version_text_(version_text), manual_window_(manual_window) {}

 protected:
  bool OnInit() override {
    Application& app = App();
    char caption[160];
    wsprintfA(caption, "About %s", app.ProductName());
    ::SetWindowTextA(Handle(), caption);
    // LR_SHARED leaves the icon with the system, so nothing here may destroy it.
    HICON icon = static_cast<HICON>(::LoadImageA(app.Instance(), MAKEINTRESOURCEA(icon_resource_),
                                                 IMAGE_ICON, 32, 32, LR_SHARED));
    if (icon)
      ::SendMessageA(Item(kAboutIconControl), STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
    ::SetDlgItemTextA(Handle(), kAboutNameControl, app.ProductName());
    ::SendMessageA(Item(kAboutNameControl), WM_SETFONT,
                   reinterpret_cast<WPARAM>(app.Graphics().BoldFont()), TRUE);
    ::SetDlgItemTextA(Handle(), kAboutVersionControl, version_text_ ? version_text_ : "");
    CentreWindow(Handle(), nullptr);
    KeepTopmostWithOwner(Handle());
    return true;
  }

  bool OnCommand(int id, int code, HWND control) override {
    if (id == kAboutHelpButton && code == BN_CLICKED) {
      RequestManual();
      return true;
    }
    return DialogBase::OnCommand(id, code, control);
  }

  bool OnMessage(UINT message, WPARAM, LPARAM, LRESULT& result) override {
    if (message != WM_HELP) return false;  // F1
    RequestManual();
    result = TRUE;
    return true;
  }

 private:
  // Posted, so that the box stays responsive while the viewer starts.
  void RequestManual() {
    // With no manual window, Help and F1 are still taken as handled but do nothing.
    if (manual_window_) ::PostMessageA(manual_window_, kMsgOpenManual, 0, 0);
  }

  int icon_resource_;
  // Kept as a pointer, so the caller's text must last until RunModal returns; null shows as an
  // empty version.
  const char* version_text_;
  HWND manual_window_;
};

}  // namespace

void ShowAboutBox(HWND owner, int icon_resource, const char* version_text, HWND manual_window) {
  DialogTemplate about(DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 160,
                       62, "MS Shell Dlg", 8);
  about.AddControl(kAboutIconControl, kStaticClassAtom, "", SS_ICON | WS_CHILD | WS_VISIBLE, 10, 10,
                   21, 20);
  // SS_NOPREFIX shows an ampersand in the text as it is instead of underlining the next letter.
  about.AddControl(kAboutNameControl, kStaticClassAtom, "",
                   SS_LEFT | SS_NOPREFIX | WS_CHILD | WS_VISIBLE, 40, 12, 112, 10);
  about.AddControl(kAboutVersionControl, kStaticClassAtom, "",
                   SS_LEFT | SS_NOPREFIX | WS_CHILD | WS_VISIBLE, 40, 24, 112, 8);
  // The buttons are centred as a pair: 27 + 50 + a gap of 6 + 50 ends at 133, which leaves 27 of
  // the 160 units.
  about.AddControl(IDOK, kButtonClassAtom, "OK",
                   BS_DEFPUSHBUTTON | WS_TABSTOP | WS_CHILD | WS_VISIBLE, 27, 42, 50, 14);
  about.AddControl(kAboutHelpButton, kButtonClassAtom, "Help",
                   BS_PUSHBUTTON | WS_TABSTOP | WS_CHILD | WS_VISIBLE, 83, 42, 50, 14);
  AboutBox box(icon_resource, version_text, manual_window);
  Application& app = App();
  // Must be paired with LeaveModal; a return added between the two would leave the application in
  // its modal state.
  app.EnterModal();
  box.RunModal(app.Instance(), about.Get(), owner);
  app.LeaveModal();
}

}  // namespace framework
