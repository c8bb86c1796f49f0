// The "Add Filters" picker: chooses Filters of the edited list for a list box of
// the caller's (the Graphs and Alerts pages' lists of Filters).
#pragma once

#include <windows.h>

#include "base/growable_array.h"
#include "filters/filter_record.h"
#include "framework/dialog_base.h"

namespace filters {

class AddFiltersDialog : public framework::DialogBase {
 public:
  // most: how many names caller_list may hold (a graph and an alert take 16).
  AddFiltersDialog(const base::GrowableArray<Filter>& edited, HWND caller_list, int most = 16)
      : edited_(edited), caller_list_(caller_list), most_(most) {}
  // Lists the names caller_list does not hold yet (compared exactly); OK or a
  // double-click appends the selected ones to caller_list, unless they would not
  // fit: that is refused with a message and the picker stays. IDOK, IDCANCEL or -1.
  INT_PTR Run(HWND owner);

 protected:
  bool OnInit() override;
  bool OnCommand(int id, int code, HWND control) override;

 private:
  void AppendSelected();
  const base::GrowableArray<Filter>& edited_;
  HWND caller_list_;
  int most_;
};

}  // namespace filters
