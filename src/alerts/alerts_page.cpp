#include "alerts/alerts_page.h"

#include <commctrl.h>

#include <string>

#include "alerts/alert_editing.h"
#include "alerts/alerts_page_ids.h"
#include "app/page_messages.h"
#include "base/rename_notice.h"
#include "base/text_compare.h"
#include "filters/add_filters_dialog.h"
#include "filters/filter_name_dialog.h"
#include "framework/application.h"
#include "framework/dialog_helpers.h"

namespace alerts {
namespace {

constexpr int kNewNameText = 105;
constexpr int kNewAlertSub = 2;
constexpr int kDisabledText = 106;
constexpr int kDirectionTexts = 400;
constexpr int kUnitTexts = 410;
constexpr int kPeriodTexts = 420;
constexpr int kWindowUnitTexts = 430;
constexpr int kRelationTexts = 440;
constexpr int kAmountChars = 31;
constexpr int kWindowLengthChars = 2;

// Everything but the alert list and its three buttons, which work without a
// selected alert.
constexpr int kAlertControlIds[] = {
    IDC_ALERT_ENABLED,       IDC_ALERT_FILTER_LIST,     IDC_ALERT_FILTER_ADD,
    IDC_ALERT_FILTER_REMOVE, IDC_ALERT_DIRECTION,       IDC_ALERT_RESET,
    IDC_ALERT_REACHES,       IDC_ALERT_REACH_AMOUNT,    IDC_ALERT_REACH_UNIT,
    IDC_ALERT_REACH_TOTAL,   IDC_ALERT_REACH_DURING,    IDC_ALERT_REACH_PERIOD,
    IDC_ALERT_VOLUME,        IDC_ALERT_VOLUME_RELATION, IDC_ALERT_VOLUME_AMOUNT,
    IDC_ALERT_VOLUME_UNIT,   IDC_ALERT_WINDOW_LENGTH,   IDC_ALERT_WINDOW_SPIN,
    IDC_ALERT_WINDOW_UNIT,   IDC_ALERT_EACH_TIME,       IDC_ALERT_EACH_AMOUNT,
    IDC_ALERT_EACH_UNIT,     IDC_ALERT_NOTIFICATION,
};

constexpr int kKindIds[] = {IDC_ALERT_REACHES, IDC_ALERT_VOLUME, IDC_ALERT_EACH_TIME};

using framework::Text;

void FillCombo(HWND page, int id, int text_id, int count) {
  ::SendDlgItemMessageA(page, id, CB_RESETCONTENT, 0, 0);
  for (int sub = 0; sub < count; ++sub) {
    const std::string text = Text(text_id, sub, "");
    ::SendDlgItemMessageA(page, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
}

// The combo box's selection, or keep when nothing is selected.
void ReadCombo(HWND page, int id, int16_t& value) {
  const LRESULT index = ::SendDlgItemMessageA(page, id, CB_GETCURSEL, 0, 0);
  if (index != CB_ERR) value = static_cast<int16_t>(index);
}

void SelectCombo(HWND page, int id, int index) {
  ::SendDlgItemMessageA(page, id, CB_SETCURSEL, index, 0);
}

std::string ListText(HWND list, int index, UINT length_message, UINT text_message) {
  const LRESULT length = ::SendMessageA(list, length_message, index, 0);
  if (length < 0) return {};
  std::string text(static_cast<size_t>(length) + 1, '\0');
  const LRESULT got =
      ::SendMessageA(list, text_message, index, reinterpret_cast<LPARAM>(text.data()));
  text.resize(got < 0 ? 0 : static_cast<size_t>(got));
  return text;
}

// An amount as the user left it: read again only when it was edited, so that a
// value that shows rounded to three decimals survives an untouched store.
// The amount typed, unclamped, so that one out of range can be refused.
double TypedAmount(HWND page, int id) {
  return framework::GetDialogItemFloat(page, id, -1e300, 1e300, false);
}

void ShowAmount(HWND page, int id, float amount) {
  framework::SetDialogItemFloat(page, id, amount);
  ::SendDlgItemMessageA(page, id, EM_SETMODIFY, FALSE, 0);
}

// An amount that cannot be used keeps the one stored, and the edit shows it again.
void ReadAmount(HWND page, int id, int unit, float& amount) {
  if (!::SendDlgItemMessageA(page, id, EM_GETMODIFY, 0, 0)) return;
  const double typed = TypedAmount(page, id);
  if (AlertAmountAllowed(typed, unit))
    amount = ClampAlertAmount(typed);
  else
    ShowAmount(page, id, amount);
}

// The unit box beside an amount edit.
int UnitOfAmount(int amount_id) {
  if (amount_id == IDC_ALERT_VOLUME_AMOUNT) return IDC_ALERT_VOLUME_UNIT;
  if (amount_id == IDC_ALERT_EACH_AMOUNT) return IDC_ALERT_EACH_UNIT;
  return IDC_ALERT_REACH_UNIT;
}

}  // namespace

bool AlertsPage::OnInit() {
  HWND page = Handle();
  framework::App().PrepareDialog(page, false);
  // A reset asked for in an earlier session of the dialog was applied or dropped.
  for (Alert& alert : edited_) alert.config.reset_requested = false;
  FillCombo(page, IDC_ALERT_DIRECTION, kDirectionTexts, 3);
  for (int id : {IDC_ALERT_REACH_UNIT, IDC_ALERT_VOLUME_UNIT, IDC_ALERT_EACH_UNIT})
    FillCombo(page, id, kUnitTexts, 5);
  FillCombo(page, IDC_ALERT_REACH_PERIOD, kPeriodTexts, 5);
  FillCombo(page, IDC_ALERT_VOLUME_RELATION, kRelationTexts, 2);
  FillCombo(page, IDC_ALERT_WINDOW_UNIT, kWindowUnitTexts, 4);
  for (int id : {IDC_ALERT_REACH_AMOUNT, IDC_ALERT_VOLUME_AMOUNT, IDC_ALERT_EACH_AMOUNT})
    ::SendDlgItemMessageA(page, id, EM_LIMITTEXT, kAmountChars, 0);
  ::SendDlgItemMessageA(page, IDC_ALERT_WINDOW_LENGTH, EM_LIMITTEXT, kWindowLengthChars, 0);
  ::SendDlgItemMessageA(page, IDC_ALERT_WINDOW_SPIN, UDM_SETRANGE32, kMinWindowLength,
                        kMaxWindowLength);
  FillNotificationCombo();
  return DialogPage::OnInit();
}

void AlertsPage::Load() {
  if (!HasSelection()) selected_ = -1;
  FillNotificationCombo();
  RebuildList();
}

bool AlertsPage::Store() {
  StoreSelected();
  return true;
}

void AlertsPage::StoreSelected() {
  // Hidden, the page has given the copy what it shows already (when it was
  // hidden); the copy may have changed since, by a rename on another page.
  if (!HasSelection() || !(::GetWindowLongPtrA(Handle(), GWL_STYLE) & WS_VISIBLE)) return;
  HWND page = Handle();
  const Alert before = edited_[selected_];
  Alert& alert = edited_[selected_];
  AlertConfig& config = alert.config;
  config.enabled = framework::GetDialogItemCheck(page, IDC_ALERT_ENABLED);

  HWND list = Item(IDC_ALERT_FILTER_LIST);
  int count = static_cast<int>(::SendMessageA(list, LB_GETCOUNT, 0, 0));
  if (count > kMaxWatchedFilters) count = kMaxWatchedFilters;
  if (count < 0) count = 0;
  for (int i = 0; i < count; ++i) {
    WatchedFilter& watched = config.watched[i];
    const std::string name = ListText(list, i, LB_GETTEXTLEN, LB_GETTEXT);
    // An entry that stays where it was keeps its resolved index; the others are
    // found again when the dialog applies.
    if (i >= before.config.watched_count || watched.filter_name != name) watched = {name, -1};
  }
  for (int i = count; i < before.config.watched_count; ++i) config.watched[i] = {};
  config.watched_count = count;

  ReadCombo(page, IDC_ALERT_DIRECTION, config.direction);
  ReadCombo(page, IDC_ALERT_REACH_UNIT, config.reach_unit);
  ReadCombo(page, IDC_ALERT_REACH_PERIOD, config.reach_period);
  ReadCombo(page, IDC_ALERT_VOLUME_RELATION, config.volume_relation);
  ReadCombo(page, IDC_ALERT_VOLUME_UNIT, config.volume_unit);
  ReadCombo(page, IDC_ALERT_WINDOW_UNIT, config.window_unit);
  ReadCombo(page, IDC_ALERT_EACH_UNIT, config.each_unit);
  for (int kind = 0; kind < 3; ++kind)
    if (framework::GetDialogItemCheck(page, kKindIds[kind])) config.condition_kind = kind;
  if (framework::GetDialogItemCheck(page, IDC_ALERT_REACH_TOTAL)) config.reach_scope = kScopeTotal;
  if (framework::GetDialogItemCheck(page, IDC_ALERT_REACH_DURING))
    config.reach_scope = kScopeCurrentPeriod;
  ReadAmount(page, IDC_ALERT_REACH_AMOUNT, config.reach_unit, config.reach_amount);
  ReadAmount(page, IDC_ALERT_VOLUME_AMOUNT, config.volume_unit, config.volume_amount);
  ReadAmount(page, IDC_ALERT_EACH_AMOUNT, config.each_unit, config.each_amount);
  // A length the window cannot have keeps the one stored, and the edit shows it again.
  if (framework::DialogItemIntFits(page, IDC_ALERT_WINDOW_LENGTH, kMinWindowLength,
                                   kMaxWindowLength, true))
    config.window_length = ClampWindowLength(framework::GetDialogItemInt(
        page, IDC_ALERT_WINDOW_LENGTH, kMinWindowLength, kMaxWindowLength, true));
  else
    ShowWindowLength(config.window_length);

  // Nothing chosen (the alert's notification was deleted): the old name stays.
  HWND combo = Item(IDC_ALERT_NOTIFICATION);
  const LRESULT chosen = ::SendMessageA(combo, CB_GETCURSEL, 0, 0);
  if (chosen != CB_ERR)
    config.notification_name =
        ListText(combo, static_cast<int>(chosen), CB_GETLBTEXTLEN, CB_GETLBTEXT);

  FinishAlertEdit(before, alert);
  if (!(alert == before)) MarkChanged();
}

void AlertsPage::RebuildList() {
  HWND list = Item(IDC_ALERT_LIST);
  const std::string disabled = Text(kDisabledText, 0, " (disabled)");
  ::SendMessageA(list, WM_SETREDRAW, FALSE, 0);
  ::SendMessageA(list, LB_RESETCONTENT, 0, 0);
  for (const Alert& alert : edited_) {
    const std::string text = alert.config.name + (alert.config.enabled ? "" : disabled);
    ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  ::SendMessageA(list, LB_SETCURSEL, HasSelection() ? selected_ : -1, 0);
  ::SendMessageA(list, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(list, nullptr, TRUE);
  ShowSelected();
}

void AlertsPage::SelectionChanged() {
  StoreSelected();
  const LRESULT item = ::SendDlgItemMessageA(Handle(), IDC_ALERT_LIST, LB_GETCURSEL, 0, 0);
  selected_ = item == LB_ERR ? -1 : static_cast<int>(item);
  if (!HasSelection()) selected_ = -1;
  ShowSelected();
}

void AlertsPage::FillNotificationCombo() {
  HWND combo = Item(IDC_ALERT_NOTIFICATION);
  const LRESULT chosen = ::SendMessageA(combo, CB_GETCURSEL, 0, 0);
  const std::string keep =
      chosen == CB_ERR ? std::string()
                       : ListText(combo, static_cast<int>(chosen), CB_GETLBTEXTLEN, CB_GETLBTEXT);
  ::SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  int select = -1;
  for (int i = 0; i < notifications_.Count(); ++i) {
    const std::string& name = notifications_[i].name;
    ::SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    if (chosen != CB_ERR && select < 0 && name == keep) select = i;
  }
  ::SendMessageA(combo, CB_SETCURSEL, select, 0);
}

void AlertsPage::ShowSelected() {
  HWND page = Handle();
  showing_ = true;
  HWND list = Item(IDC_ALERT_FILTER_LIST);
  ::SendMessageA(list, LB_RESETCONTENT, 0, 0);
  if (!HasSelection()) {
    framework::SetDialogItemCheck(page, IDC_ALERT_ENABLED, false);
    for (int id : kKindIds) framework::SetDialogItemCheck(page, id, false);
    framework::SetDialogItemCheck(page, IDC_ALERT_REACH_TOTAL, false);
    framework::SetDialogItemCheck(page, IDC_ALERT_REACH_DURING, false);
    for (int id : {IDC_ALERT_REACH_AMOUNT, IDC_ALERT_VOLUME_AMOUNT, IDC_ALERT_EACH_AMOUNT,
                   IDC_ALERT_WINDOW_LENGTH})
      ::SetDlgItemTextA(page, id, "");
    for (int id : {IDC_ALERT_DIRECTION, IDC_ALERT_REACH_UNIT, IDC_ALERT_REACH_PERIOD,
                   IDC_ALERT_VOLUME_RELATION, IDC_ALERT_VOLUME_UNIT, IDC_ALERT_WINDOW_UNIT,
                   IDC_ALERT_EACH_UNIT, IDC_ALERT_NOTIFICATION})
      SelectCombo(page, id, -1);
    UpdateEnabling();
    showing_ = false;
    return;
  }
  const AlertConfig& config = edited_[selected_].config;
  framework::SetDialogItemCheck(page, IDC_ALERT_ENABLED, config.enabled);
  for (int i = 0; i < config.watched_count && i < kMaxWatchedFilters; ++i)
    ::SendMessageA(list, LB_ADDSTRING, 0,
                   reinterpret_cast<LPARAM>(config.watched[i].filter_name.c_str()));
  SelectCombo(page, IDC_ALERT_DIRECTION, config.direction);
  for (int kind = 0; kind < 3; ++kind)
    framework::SetDialogItemCheck(page, kKindIds[kind], config.condition_kind == kind);
  ShowAmount(page, IDC_ALERT_REACH_AMOUNT, config.reach_amount);
  SelectCombo(page, IDC_ALERT_REACH_UNIT, config.reach_unit);
  framework::SetDialogItemCheck(page, IDC_ALERT_REACH_TOTAL, config.reach_scope == kScopeTotal);
  framework::SetDialogItemCheck(page, IDC_ALERT_REACH_DURING,
                                config.reach_scope == kScopeCurrentPeriod);
  SelectCombo(page, IDC_ALERT_REACH_PERIOD, config.reach_period);
  SelectCombo(page, IDC_ALERT_VOLUME_RELATION, config.volume_relation);
  ShowAmount(page, IDC_ALERT_VOLUME_AMOUNT, config.volume_amount);
  SelectCombo(page, IDC_ALERT_VOLUME_UNIT, config.volume_unit);
  ShowWindowLength(config.window_length);
  SelectCombo(page, IDC_ALERT_WINDOW_UNIT, config.window_unit);
  ShowAmount(page, IDC_ALERT_EACH_AMOUNT, config.each_amount);
  SelectCombo(page, IDC_ALERT_EACH_UNIT, config.each_unit);
  HWND combo = Item(IDC_ALERT_NOTIFICATION);
  int match = -1;
  for (int i = 0; i < notifications_.Count() && match < 0; ++i)
    if (notifications_[i].name == config.notification_name) match = i;
  ::SendMessageA(combo, CB_SETCURSEL, match, 0);
  UpdateEnabling();
  showing_ = false;
}

void AlertsPage::UpdateEnabling() {
  HWND page = Handle();
  const bool has = HasSelection();
  for (int id : kAlertControlIds) ::EnableWindow(Item(id), has);
  const bool volume = has && framework::GetDialogItemCheck(page, IDC_ALERT_VOLUME);
  const bool each = has && framework::GetDialogItemCheck(page, IDC_ALERT_EACH_TIME);
  // The labels and group boxes, which have no ids: "during last" and
  // "is/are transferred" follow the row they stand in, the others the selection.
  RECT window_row{}, each_row{};
  ::GetWindowRect(Item(IDC_ALERT_WINDOW_LENGTH), &window_row);
  ::GetWindowRect(Item(IDC_ALERT_EACH_AMOUNT), &each_row);
  for (HWND child = ::GetWindow(page, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (::GetDlgCtrlID(child) != -1) continue;
    RECT label{};
    ::GetWindowRect(child, &label);
    const LONG middle = (label.top + label.bottom) / 2;
    bool enable = has;
    if (middle >= window_row.top && middle < window_row.bottom) enable = volume;
    if (middle >= each_row.top && middle < each_row.bottom) enable = each;
    ::EnableWindow(child, enable);
  }
  if (!has) return;
  const bool reaches = framework::GetDialogItemCheck(page, IDC_ALERT_REACHES);
  const bool during = framework::GetDialogItemCheck(page, IDC_ALERT_REACH_DURING);
  for (int id : {IDC_ALERT_REACH_AMOUNT, IDC_ALERT_REACH_UNIT, IDC_ALERT_REACH_TOTAL,
                 IDC_ALERT_REACH_DURING})
    ::EnableWindow(Item(id), reaches);
  ::EnableWindow(Item(IDC_ALERT_REACH_PERIOD), reaches && during);
  for (int id : {IDC_ALERT_VOLUME_RELATION, IDC_ALERT_VOLUME_AMOUNT, IDC_ALERT_VOLUME_UNIT,
                 IDC_ALERT_WINDOW_LENGTH, IDC_ALERT_WINDOW_SPIN, IDC_ALERT_WINDOW_UNIT})
    ::EnableWindow(Item(id), volume);
  for (int id : {IDC_ALERT_EACH_AMOUNT, IDC_ALERT_EACH_UNIT}) ::EnableWindow(Item(id), each);
  ::EnableWindow(Item(IDC_ALERT_RESET), !edited_[selected_].config.reset_requested);
}

void AlertsPage::CheckTypedAmount(int id) {
  if (!HasSelection() || checking_amount_) return;
  HWND page = Handle();
  if (!::SendDlgItemMessageA(page, id, EM_GETMODIFY, 0, 0)) return;
  LRESULT unit = ::SendDlgItemMessageA(page, UnitOfAmount(id), CB_GETCURSEL, 0, 0);
  if (unit < 0) unit = 0;
  if (AlertAmountAllowed(TypedAmount(page, id), static_cast<int>(unit))) return;
  const AlertConfig& config = edited_[selected_].config;
  const float stored = id == IDC_ALERT_VOLUME_AMOUNT ? config.volume_amount
                       : id == IDC_ALERT_EACH_AMOUNT ? config.each_amount
                                                     : config.reach_amount;
  showing_ = true;
  ShowAmount(page, id, stored);
  showing_ = false;
  checking_amount_ = true;  // the box takes the focus from the edit once more
  framework::Application& app = framework::App();
  app.ShowMessage(page, app.ProductName(), "%s", 0x30, id,
                  "An amount is a number from 0.01 to 1073741824, and at least one byte in "
                  "the unit chosen.");
  checking_amount_ = false;
}

void AlertsPage::ShowWindowLength(int length) {
  const bool was_showing = showing_;
  showing_ = true;
  ::SendDlgItemMessageA(Handle(), IDC_ALERT_WINDOW_SPIN, UDM_SETPOS32, 0, length);
  framework::SetDialogItemInt(Handle(), IDC_ALERT_WINDOW_LENGTH, length);
  showing_ = was_showing;
}

void AlertsPage::CheckTypedWindowLength() {
  if (!HasSelection() || checking_amount_) return;
  HWND page = Handle();
  if (framework::DialogItemIntFits(page, IDC_ALERT_WINDOW_LENGTH, kMinWindowLength,
                                   kMaxWindowLength, true))
    return;
  ShowWindowLength(edited_[selected_].config.window_length);
  checking_amount_ = true;  // the box takes the focus from the edit once more
  framework::RefuseTypedValue(page, IDC_ALERT_WINDOW_LENGTH,
                              "The length of the window (\"during last\") is a whole number "
                              "from 1 to 59.");
  checking_amount_ = false;
}

void AlertsPage::SetConditionKind(int kind) {
  for (int i = 0; i < 3; ++i) framework::SetDialogItemCheck(Handle(), kKindIds[i], i == kind);
  UpdateEnabling();
}

void AlertsPage::AddOrCopy(bool copy) {
  StoreSelected();
  const Alert model = copy && HasSelection() ? edited_[selected_] : Alert{};
  std::string name =
      NumberedName(Text(kNewNameText, kNewAlertSub, "New Alert"), edited_.Count() + 1);
  const auto taken = [this](const std::string& typed) {
    for (const Alert& other : edited_)
      if (base::SameTextIgnoringCase(other.config.name, typed)) return true;
    return false;
  };
  if (filters::FilterNameDialog(name, taken).Run(Handle()) != IDOK) return;
  const int index = edited_.Append(PrepareNewAlert(model, name));
  if (index < 0) return;
  selected_ = index;
  MarkChanged();
  RebuildList();
}

void AlertsPage::RenameSelected() {
  StoreSelected();
  if (!HasSelection()) return;
  const int self = selected_;
  const std::string old_name = edited_[self].config.name;
  std::string name;
  if (!filters::AskForNewName(
          Handle(), edited_.Count(), self,
          [this](int i) -> const std::string& { return edited_[i].config.name; }, name))
    return;
  // Only the name: the alert's run-time state stays, as it watches what it did.
  edited_[self].config.name = name;
  MarkChanged();
  RebuildList();
  base::NoticeRename(base::RenamedKind::kAlert, old_name, name);
}

void AlertsPage::DeleteSelected() {
  if (!HasSelection()) return;
  edited_.Remove(selected_);
  selected_ = -1;
  MarkChanged();
  RebuildList();
}

void AlertsPage::AddWatchedFilters() {
  if (!HasSelection()) return;
  if (filters::AddFiltersDialog(filters_, Item(IDC_ALERT_FILTER_LIST), kMaxWatchedFilters)
          .Run(Handle()) == IDOK)
    StoreSelected();
}

void AlertsPage::RemoveWatchedFilters() {
  HWND list = Item(IDC_ALERT_FILTER_LIST);
  for (int i = static_cast<int>(::SendMessageA(list, LB_GETCOUNT, 0, 0)) - 1; i >= 0; --i)
    if (::SendMessageA(list, LB_GETSEL, i, 0) > 0) ::SendMessageA(list, LB_DELETESTRING, i, 0);
  StoreSelected();
}

bool AlertsPage::OnCommand(int id, int code, HWND) {
  switch (id) {
    // The main dialog's OK, Apply and Cancel: answered here, so that the dialog
    // base never ends the page.
    case app::kPageOk:
      StoreSelected();
      return true;
    case app::kPageApply:
      StoreSelected();
      // The dialog clears the copy's reset requests once it has applied them;
      // "Reset" is shown again from the copy when that is done.
      ::PostMessageA(Handle(), app::kMsgRefreshPages, 0, 0);
      return true;
    case app::kPageCancel:
      return true;
    case IDC_ALERT_LIST:
      if (code == LBN_SELCHANGE) SelectionChanged();
      return true;
    case IDC_ALERT_REACH_AMOUNT:
    case IDC_ALERT_VOLUME_AMOUNT:
    case IDC_ALERT_EACH_AMOUNT:
      if (code == EN_KILLFOCUS && !showing_) CheckTypedAmount(id);
      return true;
    case IDC_ALERT_WINDOW_LENGTH:
      if (code == EN_KILLFOCUS && !showing_) CheckTypedWindowLength();
      return true;
    case IDC_ALERT_FILTER_LIST:
      return true;
    case IDC_ALERT_DIRECTION:
    case IDC_ALERT_REACH_UNIT:
    case IDC_ALERT_REACH_PERIOD:
    case IDC_ALERT_VOLUME_RELATION:
    case IDC_ALERT_VOLUME_UNIT:
    case IDC_ALERT_WINDOW_UNIT:
    case IDC_ALERT_EACH_UNIT:
    case IDC_ALERT_NOTIFICATION:
      return true;
    default:
      break;
  }
  if (code != BN_CLICKED || showing_) return false;
  switch (id) {
    case IDC_ALERT_ADD:
      AddOrCopy(false);
      return true;
    case IDC_ALERT_COPY:
      AddOrCopy(true);
      return true;
    case IDC_ALERT_DELETE:
      DeleteSelected();
      return true;
    case IDC_ALERT_RENAME:
      RenameSelected();
      return true;
    case IDC_ALERT_ENABLED:
      StoreSelected();
      RebuildList();
      return true;
    case IDC_ALERT_FILTER_ADD:
      AddWatchedFilters();
      return true;
    case IDC_ALERT_FILTER_REMOVE:
      RemoveWatchedFilters();
      return true;
    case IDC_ALERT_RESET:
      StoreSelected();
      if (!HasSelection()) return true;
      edited_[selected_].config.reset_requested = true;
      MarkChanged();
      UpdateEnabling();
      return true;
    case IDC_ALERT_REACHES:
      SetConditionKind(kConditionReaches);
      return true;
    case IDC_ALERT_VOLUME:
      SetConditionKind(kConditionVolume);
      return true;
    case IDC_ALERT_EACH_TIME:
      SetConditionKind(kConditionEachTime);
      return true;
    case IDC_ALERT_REACH_TOTAL:
    case IDC_ALERT_REACH_DURING:
      UpdateEnabling();
      return true;
    default:
      return false;
  }
}

bool AlertsPage::OnMessage(UINT message, WPARAM wparam, LPARAM, LRESULT& result) {
  if (message == app::kMsgRefreshPages) {
    StoreSelected();
    Reload();
    result = 0;
    return true;
  }
  // Hidden, the page puts what it shows into the copy; shown again, it shows the
  // copy, where a Filter or notification may have been renamed (their alerts
  // follow) or added and deleted meanwhile.
  if (message == WM_SHOWWINDOW) {
    if (wparam) {
      FillNotificationCombo();
      ShowSelected();
    } else {
      StoreSelected();
    }
  }
  return false;
}

}  // namespace alerts
