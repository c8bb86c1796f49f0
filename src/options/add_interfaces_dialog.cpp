/*
 * Fills a list box with the interfaces that have no row on the Options page and, on OK or a
 * double-click, adds the selected ones there. OnInit compares titles with the page's rows and
 * stores each interface's index with its entry; AddSelected reads that index back and packs it
 * with the capture mode into a new row. Only the page's list changes here: the Options themselves
 * are written later, by OptionsPage::Store.
 */
#include "options/add_interfaces_dialog.h"

#include <cstring>

#include "framework/application.h"
#include "framework/dialog_helpers.h"
#include "options/options_ids.h"
#include "options/options_page.h"

namespace options {

bool AddInterfacesDialog::OnInit() {
  framework::App().PrepareDialog(Handle(), false);
  framework::CentreWindow(Handle(), nullptr);
  framework::SetDialogItemCheck(Handle(), IDC_ONLY_LOCAL_TRAFFIC, true);
  HWND list = Item(IDC_NEW_INTERFACES);
  framework::ListControl& rows = page_.InterfaceRows();
  capture::InterfaceList& interfaces = page_.Interfaces();
  for (int k = 0; k < interfaces.Count(); ++k) {
    const char* title = OptionsPage::InterfaceTitle(interfaces[k]);
    bool shown = false;
    for (int row = 0; row < rows.RowCount() && !shown; ++row) {
      const int index = InterfaceIndexOf(rows.RowValue(row));
      // Titles are compared, not indexes, so an interface also counts as shown when another one
      // with the same title has a row.
      shown = index < interfaces.Count() &&
              std::strcmp(OptionsPage::InterfaceTitle(interfaces[index]), title) == 0;
    }
    if (shown) continue;
    const LRESULT at = ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(title));
    // The index travels as item data because an entry's position in the list box need not equal k:
    // interfaces already shown are skipped.
    if (at >= 0) ::SendMessageA(list, LB_SETITEMDATA, at, k);
  }
  return true;
}

void AddInterfacesDialog::AddSelected() {
  bool all = framework::GetDialogItemCheck(Handle(), IDC_ALL_TRAFFIC);
  HWND list = Item(IDC_NEW_INTERFACES);
  capture::InterfaceList& interfaces = page_.Interfaces();
  const int count = static_cast<int>(::SendMessageA(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    if (::SendMessageA(list, LB_GETSEL, i, 0) <= 0) continue;
    const int index = static_cast<int>(::SendMessageA(list, LB_GETITEMDATA, i, 0));
    if (index < 0 || index >= interfaces.Count()) continue;
    // Watching all traffic on a dial-up link is asked for with Ctrl only; without
    // it the rule holds for every interface after it in the list too.
    if (interfaces[index].IsWan() && !framework::IsKeyDown(VK_CONTROL)) all = false;
    page_.InterfaceRows().AddRow(InterfaceRow(index, all));
  }
  page_.InterfaceRows().Repaint();
}

bool AddInterfacesDialog::OnCommand(int id, int code, HWND control) {
  if (id == IDOK || (id == IDC_NEW_INTERFACES && code == LBN_DBLCLK)) {
    AddSelected();
    End(IDOK);
    return true;
  }
  return DialogBase::OnCommand(id, code, control);  // Cancel, and Escape
}

}  // namespace options
