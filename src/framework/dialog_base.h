// Dialogs whose procedure is an object's methods. The object is bound to its
// dialog on WM_INITDIALOG (it comes as the creation parameter) and hears about
// the dialog through OnInit, OnCommand, OnNotify and OnMessage; it lets go on
// WM_NCDESTROY. Messages before WM_INITDIALOG get the default handling.
#pragma once

#include <windows.h>

namespace framework {

class DialogBase {
 public:
  DialogBase() = default;
  // A modeless dialog still open goes with its object.
  virtual ~DialogBase();
  DialogBase(const DialogBase&) = delete;
  DialogBase& operator=(const DialogBase&) = delete;

  // Runs the dialog modally from a template resource, or from a template in
  // memory, and returns the result that ended it; -1 when it could not be made.
  INT_PTR RunModal(HINSTANCE instance, const char* template_name, HWND owner);
  INT_PTR RunModal(HINSTANCE instance, const DLGTEMPLATE* dialog_template, HWND owner);
  // Creates the dialog modeless (a page is a child of the dialog that holds it);
  // null when it could not be made.
  HWND Create(HINSTANCE instance, const char* template_name, HWND parent);
  HWND Create(HINSTANCE instance, const DLGTEMPLATE* dialog_template, HWND parent);
  // Ends a modal dialog with result; destroys a modeless one.
  void End(INT_PTR result);

  HWND Handle() const { return window_; }
  HWND Item(int id) const { return ::GetDlgItem(window_, id); }
  // The object bound to the dialog, or null.
  static DialogBase* FromHandle(HWND dialog);

 protected:
  // WM_INITDIALOG, once bound. true lets the system give the focus to the first
  // control; false when the dialog has set the focus itself.
  virtual bool OnInit() { return true; }
  // WM_COMMAND; true when handled. OK and Cancel end the dialog with their ids
  // unless handled here.
  virtual bool OnCommand(int id, int code, HWND control);
  // WM_NOTIFY; true when handled, with the answer in result.
  virtual bool OnNotify(int id, const NMHDR& notice, LRESULT& result);
  // Every other message; true when handled, with the answer in result.
  virtual bool OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result);
  // Makes F1 and the button help_button (0: no button) open the manual file_name
  // at page. F1 in a modal dialog arrives as WM_HELP: the program's shortcut keys
  // do not reach a dialog's own message loop. Both texts must outlive the dialog.
  void SetHelp(const char* file_name, const char* page, int help_button);

 private:
  static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
  INT_PTR Dispatch(UINT message, WPARAM wparam, LPARAM lparam);
  // F1, or a click of the Help button, in a dialog that has a manual page.
  bool HelpRequested(UINT message, WPARAM wparam) const;

  HWND window_ = nullptr;
  bool modal_ = false;
  const char* help_file_ = nullptr;
  const char* help_page_ = nullptr;
  int help_button_ = 0;
};

// A page: a dialog over a record. Load fills the controls from the record and
// Store reads them back. Filling controls makes them notify as if the user had
// edited them, so Load runs behind a guard: while it runs, MarkChanged counts
// for nothing.
class DialogPage : public DialogBase {
 public:
  // Fills the controls again, from the record as it is now.
  void Reload();
  // Reads the controls into the record; false when a field was refused (the
  // page has told the user and given that field the focus).
  virtual bool Store() = 0;
  // Whether the user changed something since the page was last filled.
  bool Changed() const { return changed_; }

 protected:
  // Fills the controls from the record; runs only through Reload.
  virtual void Load() = 0;
  // Called from the page's notifications of edits; ignored while Load runs.
  void MarkChanged();
  bool Loading() const { return loading_; }
  // Fills the page; a page with more to prepare does that, then calls this.
  bool OnInit() override;

 private:
  bool loading_ = false;
  bool changed_ = false;
};

}  // namespace framework
