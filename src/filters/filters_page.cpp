#include "filters/filters_page.h"

#include <commctrl.h>

#include <string>

#include "app/page_messages.h"
#include "base/rename_notice.h"
#include "base/text_compare.h"
#include "filters/filter_name_dialog.h"
#include "filters/filters_ids.h"
#include "filters/rule_editor_dialog.h"
#include "filters/rule_text.h"
#include "framework/application.h"
#include "framework/dialog_helpers.h"

namespace filters {

int FiltersPage::selected_tab_ = 0;

namespace {

constexpr int kNewNameText = 105;
constexpr int kDisabledText = 106;
constexpr int kTabTexts = 140;
constexpr int kTabCount = 4;
constexpr int kModeTexts = 185;
constexpr int kTimeChars = 15;

// Sunday first, as the record keeps the days.
constexpr int kDayIds[7] = {IDC_DAY_SUNDAY,   IDC_DAY_MONDAY, IDC_DAY_TUESDAY, IDC_DAY_WEDNESDAY,
                            IDC_DAY_THURSDAY, IDC_DAY_FRIDAY, IDC_DAY_SATURDAY};

// Everything but the Filter list and its three buttons, which work without a
// selected Filter.
constexpr int kFilterControlIds[] = {
    IDC_FILTER_ENABLED, IDC_RULE_TABS,     IDC_INCLUDE_LIST,   IDC_INCLUDE_ADD, IDC_INCLUDE_REMOVE,
    IDC_EXCLUDE_LIST,   IDC_EXCLUDE_ADD,   IDC_EXCLUDE_REMOVE, IDC_DAY_SUNDAY,  IDC_DAY_MONDAY,
    IDC_DAY_TUESDAY,    IDC_DAY_WEDNESDAY, IDC_DAY_THURSDAY,   IDC_DAY_FRIDAY,  IDC_DAY_SATURDAY,
    IDC_ACTIVE_FROM,    IDC_ACTIVE_TO,     IDC_TIME_MODE,      IDC_DAY_START,   IDC_WEEK_START,
    IDC_MONTH_START,    IDC_YEAR_START,
};

using framework::Text;

void AddComboText(HWND page, int id, const std::string& text) {
  ::SendDlgItemMessageA(page, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

std::string LocaleText(LCTYPE type) {
  char text[80] = {};
  if (::GetLocaleInfoA(LOCALE_USER_DEFAULT, type, text, sizeof(text)) <= 0) return {};
  return text;
}

// The combo box's selection, or keep when nothing is selected.
template <typename T>
void ReadComboIndex(HWND page, int id, T& value, int offset) {
  LRESULT index = ::SendDlgItemMessageA(page, id, CB_GETCURSEL, 0, 0);
  if (index != CB_ERR) value = static_cast<T>(index + offset);
}

void SelectCombo(HWND page, int id, int index) {
  ::SendDlgItemMessageA(page, id, CB_SETCURSEL, index, 0);
}

// Calls visit with the include or exclude list of the tab's kind.
template <typename Visit>
void VisitRuleList(FilterConfig& config, int tab, bool include, Visit&& visit) {
  switch (tab) {
    case 0:
      visit(include ? config.source_include : config.source_exclude);
      break;
    case 1:
      visit(include ? config.destination_include : config.destination_exclude);
      break;
    case 2:
      visit(include ? config.protocol_include : config.protocol_exclude);
      break;
    default:
      visit(include ? config.port_include : config.port_exclude);
      break;
  }
}

std::string RuleText(const AddressRule& rule, const RuleWords& words) {
  return AddressRuleText(rule, words);
}
std::string RuleText(const ProtocolRule& rule, const RuleWords& words) {
  return ProtocolRuleText(rule, words);
}
std::string RuleText(const PortRule& rule, const RuleWords& words) {
  return PortRuleText(rule, words);
}

// Opens the rule's editor; true when it closed with OK (and changed the rule).
bool EditRuleInPlace(AddressRule& rule, HWND owner) {
  return AddressRuleDialog(rule).Run(owner) == IDOK;
}
bool EditRuleInPlace(ProtocolRule& rule, HWND owner) {
  return ProtocolRuleDialog(rule).Run(owner) == IDOK;
}
bool EditRuleInPlace(PortRule& rule, HWND owner) {
  return PortRuleDialog(rule).Run(owner) == IDOK;
}

// The rule index held by the list's selected item, or -1.
int SelectedRule(HWND page, int list_id) {
  LRESULT item = ::SendDlgItemMessageA(page, list_id, LB_GETCURSEL, 0, 0);
  if (item == LB_ERR) return -1;
  return static_cast<int>(::SendDlgItemMessageA(page, list_id, LB_GETITEMDATA, item, 0));
}

}  // namespace

HWND FiltersPage::CreatePage(HWND parent) {
  return Create(framework::App().Instance(), MAKEINTRESOURCEA(IDD_FILTERS_PAGE), parent);
}

bool FiltersPage::OnInit() {
  HWND page = Handle();
  framework::App().PrepareDialog(page, false);
  next_number_ = edited_.Count() + 1;

  HWND tabs = Item(IDC_RULE_TABS);
  for (int tab = 0; tab < kTabCount; ++tab) {
    static const char* const kEnglish[kTabCount] = {"Source", "Destination", "Protocol", "Port"};
    std::string text = Text(kTabTexts, tab, kEnglish[tab]);
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    item.pszText = text.data();
    ::SendMessageA(tabs, TCM_INSERTITEMA, tab, reinterpret_cast<LPARAM>(&item));
  }
  ::SendMessageA(tabs, TCM_SETCURSEL, selected_tab_, 0);
  framework::CutOutControlsOn(tabs);

  AddComboText(page, IDC_TIME_MODE, Text(kModeTexts, 0, "Include"));
  AddComboText(page, IDC_TIME_MODE, Text(kModeTexts, 1, "Exclude"));
  for (int hour = 0; hour < 24; ++hour) AddComboText(page, IDC_DAY_START, std::to_string(hour));
  for (int day = 0; day < 7; ++day)  // Monday first
    AddComboText(page, IDC_WEEK_START, LocaleText(LOCALE_SDAYNAME1 + day));
  for (int day = 1; day <= 31; ++day) AddComboText(page, IDC_MONTH_START, std::to_string(day));
  for (int month = 0; month < 12; ++month)
    AddComboText(page, IDC_YEAR_START, LocaleText(LOCALE_SMONTHNAME1 + month));
  for (int id : {IDC_ACTIVE_FROM, IDC_ACTIVE_TO})
    ::SendDlgItemMessageA(page, id, EM_LIMITTEXT, kTimeChars, 0);
  return DialogPage::OnInit();
}

void FiltersPage::Load() {
  RebuildList();
}

bool FiltersPage::Store() {
  StoreControls();
  return true;
}

void FiltersPage::StoreControls() {
  if (!HasSelection()) return;
  HWND page = Handle();
  FilterConfig& config = edited_[selected_].config;
  config.enabled = framework::GetDialogItemCheck(page, IDC_FILTER_ENABLED) ? 1 : 0;
  for (int day = 0; day < 7; ++day)
    config.active_days[day] = framework::GetDialogItemCheck(page, kDayIds[day]) ? 1 : 0;
  // A time that cannot be read keeps the one stored, and the edit shows it again.
  for (bool end : {false, true}) {
    const int id = end ? IDC_ACTIVE_TO : IDC_ACTIVE_FROM;
    uint16_t& stored = end ? config.active_to : config.active_from;
    const int minutes = CheckActiveTime(DialogItemText(page, id, kTimeChars), end);
    if (minutes >= 0) {
      stored = static_cast<uint16_t>(minutes);
    } else {
      const bool was_showing = showing_;
      showing_ = true;
      ::SetDlgItemTextA(page, id, FormatActiveTime(stored).c_str());
      showing_ = was_showing;
    }
  }
  ReadComboIndex(page, IDC_TIME_MODE, config.time_mode, 0);
  ReadComboIndex(page, IDC_DAY_START, config.day_start_hour, 0);
  ReadComboIndex(page, IDC_WEEK_START, config.week_start_day, 0);
  ReadComboIndex(page, IDC_MONTH_START, config.month_start_day, 1);
  ReadComboIndex(page, IDC_YEAR_START, config.year_start_month, 1);
}

void FiltersPage::CheckTypedTime(int id) {
  if (!HasSelection() || checking_time_) return;
  HWND page = Handle();
  const bool end = id == IDC_ACTIVE_TO;
  if (CheckActiveTime(DialogItemText(page, id, kTimeChars), end) >= 0) return;
  const FilterConfig& config = edited_[selected_].config;
  // The edit shows what is stored again; the message says what may be typed.
  showing_ = true;
  ::SetDlgItemTextA(page, id,
                    FormatActiveTime(end ? config.active_to : config.active_from).c_str());
  showing_ = false;
  checking_time_ = true;  // the box takes the focus from the edit once more
  framework::Application& app = framework::App();
  app.ShowMessage(page, app.ProductName(), "%s", 0x30, id,
                  "A time is an hour from 0 to 23, optionally followed by a colon and minutes "
                  "from 0 to 59, such as 7:30.");
  checking_time_ = false;
}

void FillFilterListBox(HWND list, const base::GrowableArray<Filter>& filters,
                       bool (*chosen)(const Filter&)) {
  const std::string disabled = Text(kDisabledText, 0, " (disabled)");
  ::SendMessageA(list, WM_SETREDRAW, FALSE, 0);
  ::SendMessageA(list, LB_RESETCONTENT, 0, 0);
  for (int i = 0; i < filters.Count(); ++i) {
    const FilterConfig& config = filters[i].config;
    std::string text = config.name + (config.enabled ? "" : disabled);
    LRESULT item = ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    if (item < 0) continue;
    ::SendMessageA(list, LB_SETITEMDATA, item, reinterpret_cast<LPARAM>(filters[i].shared.get()));
    if (chosen(filters[i])) ::SendMessageA(list, LB_SETSEL, TRUE, item);
  }
  ::SendMessageA(list, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(list, nullptr, TRUE);
}

int ListedFilterIndex(HWND list, int row, const base::GrowableArray<Filter>& filters) {
  const LRESULT data = ::SendMessageA(list, LB_GETITEMDATA, row, 0);
  if (data == LB_ERR) return -1;
  for (int i = 0; i < filters.Count(); ++i)
    if (reinterpret_cast<LRESULT>(filters[i].shared.get()) == data) return i;
  return -1;
}

void FiltersPage::RebuildList() {
  FillFilterListBox(Item(IDC_FILTER_LIST), edited_,
                    [](const Filter& filter) { return filter.config.selected_filters != 0; });
  SelectionChanged();
}

void FiltersPage::SelectionChanged() {
  StoreControls();
  HWND list = Item(IDC_FILTER_LIST);
  selected_ = -1;
  for (Filter& filter : edited_) filter.config.selected_filters = 0;
  int count = static_cast<int>(::SendMessageA(list, LB_GETCOUNT, 0, 0));
  for (int item = 0; item < count; ++item) {
    if (::SendMessageA(list, LB_GETSEL, item, 0) <= 0) continue;
    const int index = ListedFilterIndex(list, item, edited_);
    if (index < 0) continue;
    edited_[index].config.selected_filters = 1;
    if (selected_ < 0) selected_ = index;
  }
  ShowSelected();
}

void FiltersPage::ShowSelected() {
  HWND page = Handle();
  const bool has = HasSelection();
  showing_ = true;
  for (int id : kFilterControlIds) ::EnableWindow(Item(id), has);
  if (!has) {
    framework::SetDialogItemCheck(page, IDC_FILTER_ENABLED, false);
    for (int id : kDayIds) framework::SetDialogItemCheck(page, id, false);
    ::SetDlgItemTextA(page, IDC_ACTIVE_FROM, "");
    ::SetDlgItemTextA(page, IDC_ACTIVE_TO, "");
    for (int id : {IDC_TIME_MODE, IDC_DAY_START, IDC_WEEK_START, IDC_MONTH_START, IDC_YEAR_START})
      SelectCombo(page, id, -1);
    FillRuleLists();
    showing_ = false;
    return;
  }
  const FilterConfig& config = edited_[selected_].config;
  framework::SetDialogItemCheck(page, IDC_FILTER_ENABLED, config.enabled != 0);
  for (int day = 0; day < 7; ++day)
    framework::SetDialogItemCheck(page, kDayIds[day], config.active_days[day] != 0);
  ::SetDlgItemTextA(page, IDC_ACTIVE_FROM, FormatActiveTime(config.active_from).c_str());
  ::SetDlgItemTextA(page, IDC_ACTIVE_TO, FormatActiveTime(config.active_to).c_str());
  SelectCombo(page, IDC_TIME_MODE, config.time_mode);
  SelectCombo(page, IDC_DAY_START, config.day_start_hour);
  SelectCombo(page, IDC_WEEK_START, config.week_start_day);
  SelectCombo(page, IDC_MONTH_START, config.month_start_day - 1);
  SelectCombo(page, IDC_YEAR_START, config.year_start_month - 1);
  FillRuleLists();
  showing_ = false;
}

void FiltersPage::FillRuleLists() {
  const RuleWords words = RuleWordsFromStrings();
  for (bool include : {true, false}) {
    HWND list = Item(include ? IDC_INCLUDE_LIST : IDC_EXCLUDE_LIST);
    ::SendMessageA(list, LB_RESETCONTENT, 0, 0);
    if (!HasSelection()) continue;
    VisitRuleList(edited_[selected_].config, selected_tab_, include, [&](auto& rules) {
      for (int i = 0; i < rules.count; ++i) {
        std::string text = RuleText(rules.rules[i], words);
        LRESULT item =
            ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        if (item >= 0) ::SendMessageA(list, LB_SETITEMDATA, item, i);
      }
    });
  }
}

void FiltersPage::AddOrCopy(bool copy) {
  StoreControls();
  Filter filter = copy && HasSelection() ? CloneFilter(edited_[selected_]) : NewFilterTemplate("");
  // A new traffic class starts from nothing, whatever its model has counted.
  filter.shared->hour_counter.Store({});
  filter.stopwatch_snapshot = {};
  filter.period_totals = {};
  filter.year_total = {};
  // The number is used up even when the name dialog is cancelled.
  std::string name = DefaultFilterName(Text(kNewNameText, 0, "New Filter"), next_number_++);
  const auto taken = [this](const std::string& typed) {
    for (const Filter& other : edited_)
      if (base::SameTextIgnoringCase(other.config.name, typed)) return true;
    return false;
  };
  if (FilterNameDialog(name, taken).Run(Handle()) != IDOK) return;
  filter.config.name = name;
  // Only the new Filter is selected, so the controls show what is being made.
  filter.config.selected_filters = 1;
  if (edited_.Append(std::move(filter)) < 0) return;
  for (int i = 0; i + 1 < edited_.Count(); ++i) edited_[i].config.selected_filters = 0;
  MarkChanged();
  RebuildList();
}

void FiltersPage::RenameSelected() {
  StoreControls();
  if (!HasSelection()) return;
  const int self = selected_;
  const std::string old_name = edited_[self].config.name;
  std::string name;
  if (!AskForNewName(
          Handle(), edited_.Count(), self,
          [this](int i) -> const std::string& { return edited_[i].config.name; }, name))
    return;
  // The same traffic class under another name: its counters and, when the dialog
  // applies, its statistics file go with it.
  edited_[self].config.name = name;
  MarkChanged();
  RebuildList();
  base::NoticeRename(base::RenamedKind::kFilter, old_name, name);
}

void FiltersPage::DeleteSelected() {
  StoreControls();
  if (!HasSelection()) return;
  edited_.Remove(selected_);
  selected_ = -1;
  for (Filter& filter : edited_) filter.config.selected_filters = 0;
  MarkChanged();
  RebuildList();
}

void FiltersPage::AddRule(bool include) {
  StoreControls();
  if (!HasSelection()) return;
  VisitRuleList(edited_[selected_].config, selected_tab_, include, [&](auto& rules) {
    if (rules.count >= kMaxRules) return;
    if (EditRuleInPlace(rules.rules[rules.count], Handle())) {
      ++rules.count;
      MarkChanged();
    }
  });
  ShowSelected();
}

void FiltersPage::EditRule(bool include) {
  StoreControls();
  if (!HasSelection()) return;
  const int index = SelectedRule(Handle(), include ? IDC_INCLUDE_LIST : IDC_EXCLUDE_LIST);
  VisitRuleList(edited_[selected_].config, selected_tab_, include, [&](auto& rules) {
    if (index < 0 || index >= rules.count) return;
    if (EditRuleInPlace(rules.rules[index], Handle())) MarkChanged();
  });
  ShowSelected();
}

void FiltersPage::RemoveRule(bool include) {
  StoreControls();
  if (!HasSelection()) return;
  const int index = SelectedRule(Handle(), include ? IDC_INCLUDE_LIST : IDC_EXCLUDE_LIST);
  VisitRuleList(edited_[selected_].config, selected_tab_, include, [&](auto& rules) {
    if (index < 0 || index >= rules.count) return;
    for (int i = index; i + 1 < rules.count; ++i) rules.rules[i] = rules.rules[i + 1];
    // The freed slot is left as zeros, as a rule never used.
    rules.rules[rules.count - 1] = {};
    --rules.count;
    MarkChanged();
  });
  ShowSelected();
}

bool FiltersPage::OnCommand(int id, int code, HWND) {
  switch (id) {
    // The main dialog's OK, Apply and Cancel: the page answers them itself, so
    // that the dialog base never ends the page.
    case app::kPageOk:
    case app::kPageApply:
      StoreControls();
      return true;
    case app::kPageCancel:
      return true;
    case IDC_FILTER_LIST:
      if (code == LBN_SELCHANGE) SelectionChanged();
      return true;
    case IDC_INCLUDE_LIST:
    case IDC_EXCLUDE_LIST:
      if (code == LBN_DBLCLK) EditRule(id == IDC_INCLUDE_LIST);
      return true;
    case IDC_ACTIVE_FROM:
    case IDC_ACTIVE_TO:
      // Showing a Filter sets these texts too; that is no edit.
      if (code == EN_CHANGE && !showing_) MarkChanged();
      if (code == EN_KILLFOCUS && !showing_) CheckTypedTime(id);
      return true;
    case IDC_TIME_MODE:
    case IDC_DAY_START:
    case IDC_WEEK_START:
    case IDC_MONTH_START:
    case IDC_YEAR_START:
      if (code == CBN_SELCHANGE) MarkChanged();
      return true;
    default:
      break;
  }
  if (code != BN_CLICKED) return false;
  switch (id) {
    case IDC_FILTER_ADD:
      AddOrCopy(false);
      return true;
    case IDC_FILTER_COPY:
      AddOrCopy(true);
      return true;
    case IDC_FILTER_DELETE:
      DeleteSelected();
      return true;
    case IDC_FILTER_RENAME:
      RenameSelected();
      return true;
    case IDC_FILTER_ENABLED:
      MarkChanged();
      StoreControls();
      RebuildList();
      return true;
    case IDC_INCLUDE_ADD:
    case IDC_EXCLUDE_ADD:
      AddRule(id == IDC_INCLUDE_ADD);
      return true;
    case IDC_INCLUDE_REMOVE:
    case IDC_EXCLUDE_REMOVE:
      RemoveRule(id == IDC_INCLUDE_REMOVE);
      return true;
    default:
      for (int day : kDayIds) {
        if (day == id) {
          MarkChanged();
          return true;
        }
      }
      return false;
  }
}

bool FiltersPage::OnNotify(int id, const NMHDR& notice, LRESULT& result) {
  if (id != IDC_RULE_TABS || notice.code != TCN_SELCHANGE) return false;
  StoreControls();
  int tab = static_cast<int>(::SendMessageA(Item(IDC_RULE_TABS), TCM_GETCURSEL, 0, 0));
  if (tab >= 0 && tab < kTabCount) selected_tab_ = tab;
  ShowSelected();
  result = 0;
  return true;
}

bool FiltersPage::OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  if (message == app::kMsgRefreshPages) {
    Reload();
    result = 0;
    return true;
  }
  if (message == WM_CTLCOLORSTATIC) {
    // The two labels sit on the tab control: only their text is drawn, over the
    // tab control's own picture of that spot (it clips its siblings, so it
    // never paints under them itself).
    HWND label = reinterpret_cast<HWND>(lparam);
    int id = ::GetDlgCtrlID(label);
    if (id != IDC_INCLUDE_LABEL && id != IDC_EXCLUDE_LABEL) return false;
    HDC dc = reinterpret_cast<HDC>(wparam);
    HWND tabs = Item(IDC_RULE_TABS);
    POINT origin = {0, 0};
    ::MapWindowPoints(label, tabs, &origin, 1);
    POINT previous;
    ::SetViewportOrgEx(dc, -origin.x, -origin.y, &previous);
    ::SendMessageA(tabs, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
    ::SetViewportOrgEx(dc, previous.x, previous.y, nullptr);
    ::SetBkMode(dc, TRANSPARENT);
    result = reinterpret_cast<LRESULT>(::GetStockObject(NULL_BRUSH));
    return true;
  }
  return false;
}

}  // namespace filters
