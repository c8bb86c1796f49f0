// The "Name" dialog that names a new Filter.
#pragma once

#include <windows.h>

#include <string>

#include "framework/dialog_base.h"

namespace filters {

class FilterNameDialog : public framework::DialogBase {
 public:
  explicit FilterNameDialog(std::string& name) : name_(name) {}
  // IDOK with the cleaned name in the string given; IDCANCEL (the name unchanged)
  // when cancelled or when the name typed cannot be a Filter's; -1 on failure.
  INT_PTR Run(HWND owner);

 protected:
  bool OnInit() override;
  bool OnCommand(int id, int code, HWND control) override;

 private:
  std::string& name_;
};

}  // namespace filters
