// The rule editors of the Filters page: modal dialogs over one address, protocol
// or port rule, which they change only when closed with OK. What they read from
// their controls goes through the readers of filters/rule_text.h.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "filters/filter_record.h"
#include "framework/dialog_base.h"

namespace filters {

// The control's text, at most max_chars characters.
std::string DialogItemText(HWND dialog, int id, int max_chars = 1023);

// A modal dialog whose "Help" button (and F1) opens the manual at one page.
class HelpedDialog : public framework::DialogBase {
 public:
  explicit HelpedDialog(const char* help_page) { SetHelp("Flowtab.chm", help_page, 9); }
  // Runs the dialog from its template, owned by owner; IDOK, IDCANCEL or -1.
  INT_PTR Run(int template_id, HWND owner);

 protected:
  bool OnInit() override;
  bool OnCommand(int id, int code, HWND control) override;
  // OK pressed: read the controls into the result, or say what is allowed and
  // return false (the dialog stays) when a typed value is unusable.
  virtual bool Accept() = 0;
};

class AddressRuleDialog : public HelpedDialog {
 public:
  explicit AddressRuleDialog(AddressRule& rule) : HelpedDialog("Filters.htm"), rule_(rule) {}
  INT_PTR Run(HWND owner);

 protected:
  bool OnInit() override;
  bool OnCommand(int id, int code, HWND control) override;
  bool Accept() override;

 private:
  void Choose(int button);
  AddressRule& rule_;
};

class ProtocolRuleDialog : public HelpedDialog {
 public:
  explicit ProtocolRuleDialog(ProtocolRule& rule) : HelpedDialog("Filters.htm"), rule_(rule) {}
  INT_PTR Run(HWND owner);

 protected:
  bool OnInit() override;
  bool OnCommand(int id, int code, HWND control) override;
  bool Accept() override;

 private:
  void Choose(int button);
  ProtocolRule& rule_;
};

// One of the port editor's two pages: the Simple port, or the Advanced source
// and destination ports.
class PortPartPage : public framework::DialogBase {
 public:
  PortPartPage(const PortRule& rule, bool advanced) : rule_(rule), advanced_(advanced) {}
  // Adds the page's choices to rule, whose flags and texts start cleared.
  void Read(PortRule& rule) const;
  // False, after saying what is allowed, when a typed port or range is unusable.
  bool Check() const;

 protected:
  bool OnInit() override;
  bool OnCommand(int id, int code, HWND control) override;

 private:
  const PortRule& rule_;
  bool advanced_;
};

class PortRuleDialog : public HelpedDialog {
 public:
  explicit PortRuleDialog(PortRule& rule);
  ~PortRuleDialog() override;
  INT_PTR Run(HWND owner);
  // The pages, while the dialog is open (for tests that look at them).
  HWND PageHandle(bool advanced) const;

 protected:
  bool OnInit() override;
  bool OnNotify(int id, const NMHDR& notice, LRESULT& result) override;
  bool Accept() override;

 private:
  void ShowPage(int tab);
  PortRule& rule_;
  std::unique_ptr<PortPartPage> pages_[2];
};

}  // namespace filters
