// "Add Interfaces": the interfaces the Options page does not list yet, added
// with the capture mode chosen below them.
#pragma once

#include "framework/dialog_base.h"

namespace options {

class OptionsPage;

class AddInterfacesDialog : public framework::DialogBase {
 public:
  explicit AddInterfacesDialog(OptionsPage& page) : page_(page) {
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
