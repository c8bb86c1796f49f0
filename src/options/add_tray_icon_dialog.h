// "Add Tray Icon": the graphs whose names the Options page's tray icon list
// does not hold yet.
#pragma once

#include "framework/dialog_base.h"

namespace options {

class OptionsPage;

class AddTrayIconDialog : public framework::DialogBase {
 public:
  explicit AddTrayIconDialog(OptionsPage& page) : page_(page) {
    SetHelp("Flowtab.chm", "Options.htm", 9);
  }

 protected:
  bool OnInit() override;
  bool OnCommand(int id, int code, HWND control) override;

 private:
  void AddSelected();

  OptionsPage& page_;
};

}  // namespace options
