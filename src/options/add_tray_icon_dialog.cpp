/*
 * Offers the graphs whose names are missing from the page's tray icon list and copies the chosen
 * names into it on OK or a double-click. OnInit passes the page's graphs through ListHolds, and
 * AddSelected carries text straight from one list box to the other. Only names change hands;
 * OptionsPage::Store later turns them into graph positions.
 */
#include "options/add_tray_icon_dialog.h"

#include "framework/application.h"
#include "framework/dialog_helpers.h"
#include "options/options_ids.h"
#include "options/options_page.h"

namespace options {
namespace {

// Compares whole names with case, so "Mail" in the list does not hide a graph named "mail".
bool ListHolds(HWND list, const std::string& name) {
  const int count = static_cast<int>(::SendMessageA(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    const LRESULT length = ::SendMessageA(list, LB_GETTEXTLEN, i, 0);
    if (length < 0) continue;
    // One byte more than the length, for the terminator LB_GETTEXT writes; the resize below cuts
    // it off again, or the comparison with name would fail.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    ::SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
    if (text == name) return true;
  }
  return false;
}

}  // namespace

bool AddTrayIconDialog::OnInit() {
  framework::App().PrepareDialog(Handle(), false);
  framework::CentreWindow(Handle(), nullptr);
  HWND list = Item(IDC_NEW_TRAY_ICONS);
  HWND shown = page_.Item(IDC_GRAPH_ICONS);
  for (const graphs::Graph& graph : page_.Graphs())
    if (!ListHolds(shown, graph.config.name))
      ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(graph.config.name.c_str()));
  return true;
}

void AddTrayIconDialog::AddSelected() {
  HWND list = Item(IDC_NEW_TRAY_ICONS);
  HWND shown = page_.Item(IDC_GRAPH_ICONS);
  const int count = static_cast<int>(::SendMessageA(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < count && i < app::kMaxGraphTrayIcons; ++i) {
    if (::SendMessageA(list, LB_GETSEL, i, 0) <= 0) continue;
    // Counted afresh for each selected entry, since the loop itself makes this list grow.
    if (::SendMessageA(shown, LB_GETCOUNT, 0, 0) >= app::kMaxGraphTrayIcons) break;
    const LRESULT length = ::SendMessageA(list, LB_GETTEXTLEN, i, 0);
    if (length < 0) continue;
    std::string name(static_cast<size_t>(length) + 1, '\0');
    ::SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(name.data()));
    ::SendMessageA(shown, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  }
}

bool AddTrayIconDialog::OnCommand(int id, int code, HWND control) {
  if (id == IDOK || (id == IDC_NEW_TRAY_ICONS && code == LBN_DBLCLK)) {
    AddSelected();
    End(IDOK);
    return true;
  }
  return DialogBase::OnCommand(id, code, control);  // Cancel, and Escape
}

}  // namespace options
