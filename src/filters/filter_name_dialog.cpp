#include "filters/filter_name_dialog.h"

#include "base/record_name.h"
#include "filters/filters_ids.h"
#include "filters/rule_editor_dialog.h"
#include "filters/rule_text.h"
#include "framework/application.h"
#include "framework/settings_store.h"

namespace filters {

INT_PTR FilterNameDialog::Run(HWND owner) {
  SetHelp("Flowtab.chm", "Filters.htm", 0);  // F1 only: the dialog has no Help button
  return RunModal(framework::App().Instance(), MAKEINTRESOURCEA(IDD_FILTER_NAME), owner);
}

int FilterNameDialog::LongestName() {
  return base::LongestRecordName(framework::Settings().UserDirectory());
}

bool FilterNameDialog::OnInit() {
  framework::App().PrepareDialog(Handle(), false);
  ::SendDlgItemMessageA(Handle(), IDC_NAME_TEXT, EM_LIMITTEXT, kFilterNameBytes - 1, 0);
  ::SetDlgItemTextA(Handle(), IDC_NAME_TEXT, name_.c_str());
  // The suggested name is selected, so typing replaces it.
  ::SendDlgItemMessageA(Handle(), IDC_NAME_TEXT, EM_SETSEL, 0, -1);
  ::SetFocus(Item(IDC_NAME_TEXT));
  return false;
}

bool FilterNameDialog::OnCommand(int id, int code, HWND control) {
  if (id == IDOK && code == BN_CLICKED) {
    std::string name = DialogItemText(Handle(), IDC_NAME_TEXT, kFilterNameBytes - 1);
    if (!CleanFilterName(name)) {
      if (name.empty()) {
        End(IDCANCEL);
        return true;
      }
      // A name such as "CON" or "..": say why and let the user choose again.
      framework::Application& app = framework::App();
      app.ShowMessage(Handle(), app.ProductName(),
                      "\"%s\" cannot be used as a name: Windows keeps it for itself. "
                      "Please choose another name.",
                      0x30, IDC_NAME_TEXT, name.c_str());
      return true;
    }
    framework::Application& app = framework::App();
    const int longest = LongestName();
    if (static_cast<int>(name.size()) > longest) {
      // Its files would not fit the data folder's path: it could never be saved.
      app.ShowMessage(Handle(), app.ProductName(),
                      "This name is %d characters long. In this data folder a name may be at "
                      "most %d characters long. Please choose a shorter name.",
                      0x30, IDC_NAME_TEXT, static_cast<int>(name.size()), longest);
      return true;
    }
    if (taken_ && taken_(name)) {
      app.ShowMessage(Handle(), app.ProductName(),
                      "The name \"%s\" is already in use. Please choose another name.", 0x30,
                      IDC_NAME_TEXT, name.c_str());
      return true;
    }
    name_ = name;
    End(IDOK);
    return true;
  }
  return DialogBase::OnCommand(id, code, control);
}

}  // namespace filters
