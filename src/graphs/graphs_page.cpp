#include "graphs/graphs_page.h"

#include <string>
#include <vector>

#include "app/page_messages.h"
#include "base/rename_notice.h"
#include "base/text_compare.h"
#include "filters/add_filters_dialog.h"
#include "filters/filter_name_dialog.h"
#include "framework/application.h"
#include "framework/dialog_helpers.h"
#include "graphs/graph_edit_rules.h"
#include "graphs/graph_sampling.h"
#include "graphs/graph_style_dialog.h"
#include "graphs/graphs_page_ids.h"

namespace graphs {
namespace {

using framework::App;

constexpr int kNewNameText = 105;  // sub 1: "New Graph"
constexpr int kDisabledText = 106;
constexpr int kActivityTexts = 115;
constexpr int kScaleTexts = 120;
constexpr int kPercentTexts = 135;  // "Off", "10%" ... "100%", "0%"
constexpr int kZeroPercentEntry = 11;
constexpr int kUnitTexts = 255;

// What needs a current graph: everything outside the "Graphs" group, and its
// two check boxes.
constexpr int kGraphControlIds[] = {
    IDC_GRAPH_ENABLED,
    IDC_GRAPH_VISIBLE,
    IDC_GRAPH_FILTERS_GROUP,
    IDC_GRAPH_FILTER_LIST,
    IDC_GRAPH_FILTER_ADD,
    IDC_GRAPH_FILTER_REMOVE,
    IDC_GRAPH_ACTIVITY_LABEL,
    IDC_GRAPH_ACTIVITY,
    IDC_GRAPH_SCALE_GROUP,
    IDC_GRAPH_SCALE,
    IDC_GRAPH_DISPLAY_UNITS_LABEL,
    IDC_GRAPH_DISPLAY_UNITS,
    IDC_GRAPH_INTERVAL_GROUP,
    IDC_GRAPH_INTERVAL,
    IDC_GRAPH_INTERVAL_SECONDS,
    IDC_GRAPH_STYLE_GROUP,
    IDC_GRAPH_STYLE_LABEL,
    IDC_GRAPH_STYLE,
    IDC_GRAPH_AUTO_GROUP,
    IDC_GRAPH_AUTO_SHOW,
    IDC_GRAPH_AUTO_HIDE,
    0,
};
constexpr int kCustomSpeedIds[] = {IDC_GRAPH_CUSTOM_LABEL, IDC_GRAPH_CUSTOM_SPEED,
                                   IDC_GRAPH_CUSTOM_UNIT, 0};
constexpr int kShowIds[] = {IDC_GRAPH_SHOW_PERCENT, IDC_GRAPH_SHOW_DELAY_LABEL,
                            IDC_GRAPH_SHOW_DELAY, IDC_GRAPH_SHOW_SECONDS, 0};
constexpr int kHideIds[] = {IDC_GRAPH_HIDE_PERCENT, IDC_GRAPH_HIDE_DELAY_LABEL,
                            IDC_GRAPH_HIDE_DELAY, IDC_GRAPH_HIDE_SECONDS, 0};

using framework::Text;

void AddComboText(HWND page, int id, const std::string& text) {
  ::SendDlgItemMessageA(page, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

int ReadField(HWND dialog, int id, const GraphNumberField& field) {
  return framework::GetDialogItemInt(dialog, id, field.minimum, field.maximum, field.strict);
}

// The combo box's selection, or keep when nothing is selected.
void ReadComboIndex(HWND page, int id, int16_t& value) {
  const LRESULT index = ::SendDlgItemMessageA(page, id, CB_GETCURSEL, 0, 0);
  if (index != CB_ERR) value = static_cast<int16_t>(index);
}

void SelectCombo(HWND page, int id, int index) {
  ::SendDlgItemMessageA(page, id, CB_SETCURSEL, index, 0);
}

std::vector<std::string> ListTexts(HWND list) {
  std::vector<std::string> texts;
  const int count = static_cast<int>(::SendMessageA(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    const LRESULT length = ::SendMessageA(list, LB_GETTEXTLEN, i, 0);
    if (length < 0) continue;
    std::string text(static_cast<size_t>(length) + 1, '\0');
    ::SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
    texts.push_back(std::move(text));
  }
  return texts;
}

int16_t ReadShort(HWND page, int id, const GraphNumberField& field) {
  return static_cast<int16_t>(ReadField(page, id, field));
}

// The page's typed numbers, each with what the user is told when one is refused.
struct TypedNumber {
  int id;
  GraphNumberField field;
  const char* allowed;
};

constexpr TypedNumber kTypedNumbers[] = {
    {IDC_GRAPH_SHOW_PERCENT, kPercentField,
     "A threshold is a percentage from 0 to 100, such as 20%."},
    {IDC_GRAPH_HIDE_PERCENT, kPercentField,
     "A threshold is a percentage from 0 to 100, such as 20%."},
    {IDC_GRAPH_SHOW_DELAY, kDelayField, "A delay is a whole number of seconds from 1 to 3600."},
    {IDC_GRAPH_HIDE_DELAY, kDelayField, "A delay is a whole number of seconds from 1 to 3600."},
    {IDC_GRAPH_CUSTOM_SPEED, kCustomSpeedField,
     "A custom speed is a whole number from 1 to 1000000000, in the unit chosen beside it."},
    {IDC_GRAPH_INTERVAL, kUpdateIntervalField,
     "The update interval is a whole number of seconds from 1 to 86400."},
};

const TypedNumber* FindTypedNumber(int id) {
  for (const TypedNumber& number : kTypedNumbers)
    if (number.id == id) return &number;
  return nullptr;
}

bool TypedNumberFits(HWND page, const TypedNumber& number) {
  return framework::DialogItemIntFits(page, number.id, number.field.minimum, number.field.maximum,
                                      number.field.strict);
}

}  // namespace

bool GraphsPage::OnInit() {
  HWND page = Handle();
  current_ = -1;
  next_number_ = graphs_.Count() + 1;
  App().PrepareDialog(page, false);
  for (int id : {IDC_GRAPH_SHOW_PERCENT, IDC_GRAPH_HIDE_PERCENT}) {
    AddComboText(page, id, Text(kPercentTexts, kZeroPercentEntry, "0%"));
    for (int entry = 1; entry <= 9; ++entry) AddComboText(page, id, Text(kPercentTexts, entry, ""));
  }
  for (int i = 0; i < 3; ++i) AddComboText(page, IDC_GRAPH_SCALE, Text(kScaleTexts, i, ""));
  for (const ConnectionSpeed& speed : kConnectionSpeedTable)
    AddComboText(page, IDC_GRAPH_SCALE, speed.text);
  for (int i = 0; i < 3; ++i) AddComboText(page, IDC_GRAPH_ACTIVITY, Text(kActivityTexts, i, ""));
  for (int id : {IDC_GRAPH_CUSTOM_UNIT, IDC_GRAPH_DISPLAY_UNITS}) {
    AddComboText(page, id, Text(kUnitTexts, 0, "bytes/sec"));
    AddComboText(page, id, Text(kUnitTexts, 1, "bits/sec"));
  }
  SelectCombo(page, IDC_GRAPH_ACTIVITY, 0);
  SelectCombo(page, IDC_GRAPH_SCALE, 0);
  return DialogPage::OnInit();
}

void GraphsPage::Load() {
  FillGraphList();
}

bool GraphsPage::Store() {
  StoreGraph();
  return true;
}

void GraphsPage::FillGraphList() {
  HWND list = Item(IDC_GRAPH_LIST);
  const std::string disabled = Text(kDisabledText, 0, " (disabled)");
  ::SendMessageA(list, WM_SETREDRAW, FALSE, 0);
  ::SendMessageA(list, LB_RESETCONTENT, 0, 0);
  for (int i = 0; i < graphs_.Count(); ++i) {
    const GraphConfig& config = graphs_[i].config;
    const std::string text = config.name + (config.enabled ? "" : disabled);
    const LRESULT item =
        ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    if (item < 0) continue;
    ::SendMessageA(list, LB_SETITEMDATA, item, i);
    if (config.selected) ::SendMessageA(list, LB_SETCURSEL, item, 0);
  }
  ::SendMessageA(list, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(list, nullptr, TRUE);
  SelectionChanged();
}

void GraphsPage::SelectionChanged() {
  StoreGraph();
  HWND list = Item(IDC_GRAPH_LIST);
  current_ = -1;
  const LRESULT chosen = ::SendMessageA(list, LB_GETCURSEL, 0, 0);
  const int count = static_cast<int>(::SendMessageA(list, LB_GETCOUNT, 0, 0));
  for (int item = 0; item < count; ++item) {
    const int index = static_cast<int>(::SendMessageA(list, LB_GETITEMDATA, item, 0));
    if (index < 0 || index >= graphs_.Count()) continue;
    graphs_[index].config.selected = item == chosen;
    if (item == chosen) current_ = index;
  }
  LoadGraph();
}

void GraphsPage::LoadGraph() {
  if (!HasCurrent()) {
    // Greyed out, the controls would otherwise still show a graph that may be
    // gone (after Delete).
    HWND page = Handle();
    showing_ = true;
    for (int id : {IDC_GRAPH_ENABLED, IDC_GRAPH_VISIBLE, IDC_GRAPH_AUTO_SHOW, IDC_GRAPH_AUTO_HIDE})
      framework::SetDialogItemCheck(page, id, false);
    for (int id : {IDC_GRAPH_CUSTOM_SPEED, IDC_GRAPH_INTERVAL, IDC_GRAPH_SHOW_PERCENT,
                   IDC_GRAPH_SHOW_DELAY, IDC_GRAPH_HIDE_PERCENT, IDC_GRAPH_HIDE_DELAY})
      ::SetDlgItemTextA(page, id, "");
    ::SendDlgItemMessageA(page, IDC_GRAPH_FILTER_LIST, LB_RESETCONTENT, 0, 0);
    showing_ = false;
    UpdateEnabling();
    return;
  }
  HWND page = Handle();
  const GraphConfig& c = graphs_[current_].config;
  // Filling the controls notifies as an edit would; that is none.
  showing_ = true;
  framework::SetDialogItemCheck(page, IDC_GRAPH_ENABLED, c.enabled);
  framework::SetDialogItemCheck(page, IDC_GRAPH_VISIBLE, c.visible);
  framework::SetDialogItemCheck(page, IDC_GRAPH_AUTO_HIDE, c.auto_hide);
  framework::SetDialogItemTextF(page, IDC_GRAPH_HIDE_PERCENT, "%d%%", c.hide_percent);
  framework::SetDialogItemInt(page, IDC_GRAPH_HIDE_DELAY, c.hide_delay);
  framework::SetDialogItemCheck(page, IDC_GRAPH_AUTO_SHOW, c.auto_show);
  framework::SetDialogItemTextF(page, IDC_GRAPH_SHOW_PERCENT, "%d%%", c.show_percent);
  framework::SetDialogItemInt(page, IDC_GRAPH_SHOW_DELAY, c.show_delay);
  HWND filters = Item(IDC_GRAPH_FILTER_LIST);
  ::SendMessageA(filters, LB_RESETCONTENT, 0, 0);
  for (int i = 0; i < c.filter_count && i < kMaxGraphFilters; ++i)
    ::SendMessageA(filters, LB_ADDSTRING, 0,
                   reinterpret_cast<LPARAM>(c.filters[i].filter_name.c_str()));
  SelectCombo(page, IDC_GRAPH_ACTIVITY, c.activity);
  SelectCombo(page, IDC_GRAPH_SCALE, c.scale_kind);
  framework::SetDialogItemTextF(page, IDC_GRAPH_CUSTOM_SPEED, "%llu",
                                static_cast<unsigned long long>(CustomSpeedShown(c)));
  SelectCombo(page, IDC_GRAPH_CUSTOM_UNIT, c.custom_speed_unit);
  SelectCombo(page, IDC_GRAPH_DISPLAY_UNITS, c.display_units);
  framework::SetDialogItemInt(page, IDC_GRAPH_INTERVAL, c.update_interval);
  showing_ = false;
  UpdateEnabling();
}

void GraphsPage::StoreGraph() {
  // Hidden, the page has given the copy what it shows already (when it was
  // hidden); the copy may have changed since, by a rename on another page.
  if (!HasCurrent() || !(::GetWindowLongPtrA(Handle(), GWL_STYLE) & WS_VISIBLE)) return;
  HWND page = Handle();
  GraphConfig& c = graphs_[current_].config;
  c.enabled = framework::GetDialogItemCheck(page, IDC_GRAPH_ENABLED);
  c.visible = framework::GetDialogItemCheck(page, IDC_GRAPH_VISIBLE);
  c.auto_hide = framework::GetDialogItemCheck(page, IDC_GRAPH_AUTO_HIDE);
  c.auto_show = framework::GetDialogItemCheck(page, IDC_GRAPH_AUTO_SHOW);
  // A number that cannot be taken as it is keeps the one stored, and its box shows
  // that again.
  for (const TypedNumber& number : kTypedNumbers)
    if (!TypedNumberFits(page, number)) ShowStoredNumber(number.id);
  c.hide_percent = ReadShort(page, IDC_GRAPH_HIDE_PERCENT, kPercentField);
  c.show_percent = ReadShort(page, IDC_GRAPH_SHOW_PERCENT, kPercentField);
  c.hide_delay = ReadShort(page, IDC_GRAPH_HIDE_DELAY, kDelayField);
  c.show_delay = ReadShort(page, IDC_GRAPH_SHOW_DELAY, kDelayField);
  SetGraphFilterNames(c, ListTexts(Item(IDC_GRAPH_FILTER_LIST)));
  ReadComboIndex(page, IDC_GRAPH_ACTIVITY, c.activity);
  ReadComboIndex(page, IDC_GRAPH_SCALE, c.scale_kind);
  ReadComboIndex(page, IDC_GRAPH_CUSTOM_UNIT, c.custom_speed_unit);
  ReadComboIndex(page, IDC_GRAPH_DISPLAY_UNITS, c.display_units);
  c.custom_speed = CustomSpeedFromTyped(ReadField(page, IDC_GRAPH_CUSTOM_SPEED, kCustomSpeedField),
                                        c.custom_speed_unit);
  c.update_interval = ReadField(page, IDC_GRAPH_INTERVAL, kUpdateIntervalField);
}

void GraphsPage::ShowStoredNumber(int id) {
  if (!HasCurrent()) return;
  HWND page = Handle();
  const GraphConfig& c = graphs_[current_].config;
  const bool was_showing = showing_;
  showing_ = true;
  switch (id) {
    case IDC_GRAPH_SHOW_PERCENT:
      framework::SetDialogItemTextF(page, id, "%d%%", c.show_percent);
      break;
    case IDC_GRAPH_HIDE_PERCENT:
      framework::SetDialogItemTextF(page, id, "%d%%", c.hide_percent);
      break;
    case IDC_GRAPH_SHOW_DELAY:
      framework::SetDialogItemInt(page, id, c.show_delay);
      break;
    case IDC_GRAPH_HIDE_DELAY:
      framework::SetDialogItemInt(page, id, c.hide_delay);
      break;
    case IDC_GRAPH_CUSTOM_SPEED: {
      // In the unit the box beside it shows now, which need not be the stored one.
      GraphConfig shown = c;
      ReadComboIndex(page, IDC_GRAPH_CUSTOM_UNIT, shown.custom_speed_unit);
      framework::SetDialogItemTextF(page, id, "%llu",
                                    static_cast<unsigned long long>(CustomSpeedShown(shown)));
      break;
    }
    case IDC_GRAPH_INTERVAL:
      framework::SetDialogItemInt(page, id, c.update_interval);
      break;
    default:
      break;
  }
  showing_ = was_showing;
}

void GraphsPage::CheckTypedNumber(int id) {
  const TypedNumber* number = FindTypedNumber(id);
  if (!number || !HasCurrent() || refusing_ || TypedNumberFits(Handle(), *number)) return;
  ShowStoredNumber(id);
  refusing_ = true;  // the box takes the focus from the field once more
  framework::RefuseTypedValue(Handle(), id, number->allowed);
  refusing_ = false;
}

void GraphsPage::UpdateEnabling() {
  HWND page = Handle();
  const bool has = HasCurrent();
  framework::EnableDialogGroup(has, page, kGraphControlIds);
  const bool custom =
      has && ::SendDlgItemMessageA(page, IDC_GRAPH_SCALE, CB_GETCURSEL, 0, 0) == kScaleCustomSpeed;
  framework::EnableDialogGroup(custom, page, kCustomSpeedIds);
  framework::EnableDialogGroup(has && framework::GetDialogItemCheck(page, IDC_GRAPH_AUTO_SHOW),
                               page, kShowIds);
  framework::EnableDialogGroup(has && framework::GetDialogItemCheck(page, IDC_GRAPH_AUTO_HIDE),
                               page, kHideIds);
}

void GraphsPage::AddOrCopy(bool copy) {
  StoreGraph();
  const Graph source = copy && HasCurrent() ? graphs_[current_] : Graph{};
  // The number is used up even when the name dialog is cancelled.
  Graph graph = NewGraphFrom(source, Text(kNewNameText, 1, "New Graph"), next_number_++);
  std::string name = graph.config.name;
  const auto taken = [this](const std::string& typed) {
    for (const Graph& other : graphs_)
      if (base::SameTextIgnoringCase(other.config.name, typed)) return true;
    return false;
  };
  if (filters::FilterNameDialog(name, taken).Run(Handle()) != IDOK) return;
  graph.config.name = name;
  graph.config.selected = true;
  if (graphs_.Append(std::move(graph)) < 0) return;
  for (int i = 0; i + 1 < graphs_.Count(); ++i) graphs_[i].config.selected = false;
  MarkChanged();
  FillGraphList();
}

void GraphsPage::RenameCurrent() {
  StoreGraph();
  if (!HasCurrent()) return;
  const int self = current_;
  const std::string old_name = graphs_[self].config.name;
  std::string name;
  if (!filters::AskForNewName(
          Handle(), graphs_.Count(), self,
          [this](int i) -> const std::string& { return graphs_[i].config.name; }, name))
    return;
  graphs_[self].config.name = name;
  MarkChanged();
  FillGraphList();
  base::NoticeRename(base::RenamedKind::kGraph, old_name, name);
}

void GraphsPage::DeleteCurrent() {
  if (!HasCurrent()) return;
  graphs_.Remove(current_);
  current_ = -1;
  MarkChanged();
  FillGraphList();
}

void GraphsPage::AddFilters() {
  if (!HasCurrent()) return;
  if (filters::AddFiltersDialog(filters_, Item(IDC_GRAPH_FILTER_LIST), kMaxGraphFilters)
          .Run(Handle()) == IDOK)
    MarkChanged();
}

void GraphsPage::RemoveFilters() {
  HWND list = Item(IDC_GRAPH_FILTER_LIST);
  for (int item = static_cast<int>(::SendMessageA(list, LB_GETCOUNT, 0, 0)) - 1; item >= 0;
       --item) {
    if (::SendMessageA(list, LB_GETSEL, item, 0) > 0) {
      ::SendMessageA(list, LB_DELETESTRING, item, 0);
      MarkChanged();
    }
  }
}

void GraphsPage::OpenStyle() {
  StoreGraph();
  if (!HasCurrent()) return;
  if (GraphStyleDialog(graphs_[current_]).Run(Handle()) == IDOK) MarkChanged();
}

bool GraphsPage::OnCommand(int id, int code, HWND) {
  switch (id) {
    // The main dialog's OK, Apply and Cancel: the page answers them itself, so
    // that the dialog base never ends the page.
    case app::kPageOk:
    case app::kPageApply:
      StoreGraph();
      return true;
    case app::kPageCancel:
      return true;
    case IDC_GRAPH_LIST:
      if (code == LBN_SELCHANGE) SelectionChanged();
      return true;
    case IDC_GRAPH_SCALE:
      // Loading a graph selects its scale too; only the user's choice, made
      // while the list has the focus, changes what is enabled.
      if (code == CBN_SELCHANGE && ::GetFocus() == Item(IDC_GRAPH_SCALE)) {
        MarkChanged();
        UpdateEnabling();
      }
      return true;
    case IDC_GRAPH_ACTIVITY:
    case IDC_GRAPH_CUSTOM_UNIT:
    case IDC_GRAPH_DISPLAY_UNITS:
      if ((code == CBN_SELCHANGE || code == CBN_EDITCHANGE) && !showing_) MarkChanged();
      return true;
    case IDC_GRAPH_SHOW_PERCENT:
    case IDC_GRAPH_HIDE_PERCENT:
      if ((code == CBN_SELCHANGE || code == CBN_EDITCHANGE) && !showing_) MarkChanged();
      if (code == CBN_KILLFOCUS && !showing_) CheckTypedNumber(id);
      return true;
    case IDC_GRAPH_CUSTOM_SPEED:
    case IDC_GRAPH_INTERVAL:
    case IDC_GRAPH_SHOW_DELAY:
    case IDC_GRAPH_HIDE_DELAY:
      if (code == EN_CHANGE && !showing_) MarkChanged();
      if (code == EN_KILLFOCUS && !showing_) CheckTypedNumber(id);
      return true;
    default:
      break;
  }
  if (code != BN_CLICKED) return false;
  switch (id) {
    case IDC_GRAPH_ADD:
      AddOrCopy(false);
      return true;
    case IDC_GRAPH_COPY:
      AddOrCopy(true);
      return true;
    case IDC_GRAPH_DELETE:
      DeleteCurrent();
      return true;
    case IDC_GRAPH_RENAME:
      RenameCurrent();
      return true;
    case IDC_GRAPH_ENABLED:
      // The " (disabled)" mark follows at once.
      MarkChanged();
      StoreGraph();
      FillGraphList();
      return true;
    case IDC_GRAPH_VISIBLE:
      MarkChanged();
      return true;
    case IDC_GRAPH_AUTO_SHOW:
    case IDC_GRAPH_AUTO_HIDE:
      MarkChanged();
      UpdateEnabling();
      return true;
    case IDC_GRAPH_FILTER_ADD:
      AddFilters();
      return true;
    case IDC_GRAPH_FILTER_REMOVE:
      RemoveFilters();
      return true;
    case IDC_GRAPH_STYLE:
      OpenStyle();
      return true;
    default:
      return false;
  }
}

bool GraphsPage::OnMessage(UINT message, WPARAM wparam, LPARAM, LRESULT& result) {
  // Hidden, the page puts what it shows into the copy; shown again, it shows the
  // copy, where a Filter the graph shows may have been renamed meanwhile.
  if (message == WM_SHOWWINDOW) {
    if (wparam)
      LoadGraph();
    else
      StoreGraph();
    return false;
  }
  if (message != app::kMsgRefreshPages) return false;
  Reload();
  result = 0;
  return true;
}

}  // namespace graphs
