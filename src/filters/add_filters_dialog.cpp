#include "filters/add_filters_dialog.h"

#include <string>

#include "filters/filters_ids.h"
#include "framework/application.h"

namespace filters {

namespace {

constexpr const char* kManual = "Flowtab.chm";
constexpr const char* kHelpPage = "Graphs.htm";

std::string ListText(HWND list, int index) {
  LRESULT length = ::SendMessageA(list, LB_GETTEXTLEN, index, 0);
  if (length == LB_ERR) return {};
  std::string text(static_cast<size_t>(length) + 1, '\0');
  length = ::SendMessageA(list, LB_GETTEXT, index, reinterpret_cast<LPARAM>(text.data()));
  text.resize(length == LB_ERR ? 0 : static_cast<size_t>(length));
  return text;
}

bool ListHolds(HWND list, const std::string& name) {
  int count = static_cast<int>(::SendMessageA(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i)
    if (ListText(list, i) == name) return true;
  return false;
}

}  // namespace

INT_PTR AddFiltersDialog::Run(HWND owner) {
  SetHelp(kManual, kHelpPage, IDC_RULE_HELP);
  return RunModal(framework::App().Instance(), MAKEINTRESOURCEA(IDD_ADD_FILTERS), owner);
}

bool AddFiltersDialog::OnInit() {
  framework::App().PrepareDialog(Handle(), false);
  HWND list = Item(IDC_FILTER_LIST);
  for (const Filter& filter : edited_)
    if (!ListHolds(caller_list_, filter.config.name))
      ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(filter.config.name.c_str()));
  ::SetFocus(list);
  return false;
}

void AddFiltersDialog::AppendSelected() {
  HWND list = Item(IDC_FILTER_LIST);
  int count = static_cast<int>(::SendMessageA(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    if (::SendMessageA(list, LB_GETSEL, i, 0) <= 0) continue;
    std::string name = ListText(list, i);
    ::SendMessageA(caller_list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  }
}

bool AddFiltersDialog::OnCommand(int id, int code, HWND control) {
  if ((id == IDOK && code == BN_CLICKED) || (id == IDC_FILTER_LIST && code == LBN_DBLCLK)) {
    const int held = static_cast<int>(::SendMessageA(caller_list_, LB_GETCOUNT, 0, 0));
    const int chosen =
        static_cast<int>(::SendDlgItemMessageA(Handle(), IDC_FILTER_LIST, LB_GETSELCOUNT, 0, 0));
    if (held + chosen > most_) {
      // The record has room for most_ Filters; more would be dropped unseen.
      framework::Application& app = framework::App();
      app.ShowMessage(Handle(), app.ProductName(),
                      "At most %d Filters can be chosen here; %d more can be added.", 0x30,
                      IDC_FILTER_LIST, most_, held < most_ ? most_ - held : 0);
      return true;
    }
    AppendSelected();
    End(IDOK);
    return true;
  }
  return DialogBase::OnCommand(id, code, control);
}

}  // namespace filters
