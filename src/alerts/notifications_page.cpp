#include "alerts/notifications_page.h"

#include <string>
#include <vector>

#include "alerts/alert_editing.h"
#include "alerts/email_settings_dialog.h"
#include "alerts/notifications_page_ids.h"
#include "app/alert_actions.h"
#include "app/page_messages.h"
#include "base/rename_notice.h"
#include "base/text_compare.h"
#include "filters/filter_name_dialog.h"
#include "framework/application.h"
#include "framework/dialog_helpers.h"

namespace alerts {
namespace {

constexpr int kNewNameText = 105;
constexpr int kNewNotificationSub = 3;
constexpr int kDisabledText = 106;
constexpr int kFileFilterTexts = 390;
constexpr int kWaveFilesSub = 1;
constexpr int kAllFilesSub = 2;
constexpr int kMailTexts = 500;
constexpr int kTextChars = kNotificationTextBytes - 1;

// Everything but the list and its three buttons, which work without a selected
// notification.
constexpr int kNotificationControlIds[] = {
    IDC_NOTIFICATION_ENABLED,   IDC_NOTIFY_PLAY_SOUND,         IDC_NOTIFY_SOUND_FILE,
    IDC_NOTIFY_SOUND_TEST,      IDC_NOTIFY_SOUND_BROWSE,       IDC_NOTIFY_RUN_PROGRAM,
    IDC_NOTIFY_PROGRAM_PATH,    IDC_NOTIFY_PROGRAM_PARAMETERS, IDC_NOTIFY_PROGRAM_TEST,
    IDC_NOTIFY_PROGRAM_BROWSE,  IDC_NOTIFY_PROGRAM_LABEL,      IDC_NOTIFY_PARAMETERS_LABEL,
    IDC_NOTIFY_DISPLAY_MESSAGE, IDC_NOTIFY_MESSAGE_TEXT,       IDC_NOTIFY_MESSAGE_TEST,
    IDC_NOTIFY_SEND_EMAIL,      IDC_NOTIFY_EMAIL_TEST,         IDC_NOTIFY_EMAIL_ADVANCED,
    IDC_NOTIFY_EMAIL_TO,        IDC_NOTIFY_SMTP_SERVER,        IDC_NOTIFY_CLEAR_STATISTICS,
    IDC_NOTIFY_SHUT_DOWN,
};

constexpr int kTextIds[] = {IDC_NOTIFY_SOUND_FILE,         IDC_NOTIFY_PROGRAM_PATH,
                            IDC_NOTIFY_PROGRAM_PARAMETERS, IDC_NOTIFY_MESSAGE_TEXT,
                            IDC_NOTIFY_EMAIL_TO,           IDC_NOTIFY_SMTP_SERVER};

std::string Text(int id, int sub, const char* fallback) {
  const char* text = framework::App().Strings().GetText(id, sub);
  return text ? text : fallback;
}

// A file-dialog filter list from the string table: its texts hold the zeros
// between description and pattern, ended by an empty one.
std::string FilterList(int sub) {
  const char* text = framework::App().Strings().GetText(kFileFilterTexts, sub);
  if (!text) return std::string("\0", 1);
  std::string list;
  for (const char* part = text; *part; part += std::char_traits<char>::length(part) + 1)
    list.append(part, std::char_traits<char>::length(part) + 1);
  list.push_back('\0');
  return list;
}

std::string ItemText(HWND page, int id) {
  char text[kNotificationTextBytes] = {};
  ::GetDlgItemTextA(page, id, text, sizeof(text));
  return text;
}

// The field an edit of the page shows.
std::string& FieldOf(Notification& notification, int id) {
  switch (id) {
    case IDC_NOTIFY_SOUND_FILE:
      return notification.sound_file;
    case IDC_NOTIFY_PROGRAM_PATH:
      return notification.program_path;
    case IDC_NOTIFY_PROGRAM_PARAMETERS:
      return notification.program_parameters;
    case IDC_NOTIFY_MESSAGE_TEXT:
      return notification.message_text;
    case IDC_NOTIFY_EMAIL_TO:
      return notification.email_to;
    default:
      return notification.smtp_server;
  }
}

// Runs the open dialog from path's folder and file; the chosen path, or empty.
std::string ChooseFile(int filter_sub, const std::string& path) {
  const std::string filters = FilterList(filter_sub);
  char directory[MAX_PATH] = {};
  const std::string folder = framework::DirectoryPart(path);
  if (folder.size() < sizeof(directory)) folder.copy(directory, folder.size());
  const char* chosen = framework::ShowFileDialog(false, filters.c_str(), 0, nullptr, directory,
                                                 path.substr(folder.size()).c_str());
  return chosen ? chosen : "";
}

}  // namespace

bool NotificationsPage::OnInit() {
  HWND page = Handle();
  framework::App().PrepareDialog(page, false);
  template_.email_subject = Text(kMailTexts, 0, "Flowtab Alert");
  for (int id : kTextIds) ::SendDlgItemMessageA(page, id, EM_LIMITTEXT, kTextChars, 0);
  program_edit_ = IDC_NOTIFY_PROGRAM_PATH;
  return DialogPage::OnInit();
}

void NotificationsPage::Load() {
  if (!HasSelection()) selected_ = -1;
  RebuildList();
}

bool NotificationsPage::Store() {
  StoreSelected();
  return true;
}

void NotificationsPage::StoreSelected() {
  if (!HasSelection()) return;
  HWND page = Handle();
  Notification& notification = edited_[selected_];
  const Notification before = notification;
  notification.enabled = framework::GetDialogItemCheck(page, IDC_NOTIFICATION_ENABLED);
  notification.play_sound = framework::GetDialogItemCheck(page, IDC_NOTIFY_PLAY_SOUND);
  notification.run_program = framework::GetDialogItemCheck(page, IDC_NOTIFY_RUN_PROGRAM);
  notification.display_message = framework::GetDialogItemCheck(page, IDC_NOTIFY_DISPLAY_MESSAGE);
  notification.send_email = framework::GetDialogItemCheck(page, IDC_NOTIFY_SEND_EMAIL);
  notification.clear_statistics = framework::GetDialogItemCheck(page, IDC_NOTIFY_CLEAR_STATISTICS);
  notification.shut_down = framework::GetDialogItemCheck(page, IDC_NOTIFY_SHUT_DOWN);
  for (int id : kTextIds) FieldOf(notification, id) = ItemText(page, id);
  if (!(notification == before)) MarkChanged();
}

void NotificationsPage::RebuildList() {
  HWND list = Item(IDC_NOTIFICATION_LIST);
  const std::string disabled = Text(kDisabledText, 0, " (disabled)");
  ::SendMessageA(list, WM_SETREDRAW, FALSE, 0);
  ::SendMessageA(list, LB_RESETCONTENT, 0, 0);
  for (const Notification& notification : edited_) {
    const std::string text = notification.name + (notification.enabled ? "" : disabled);
    ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  ::SendMessageA(list, LB_SETCURSEL, HasSelection() ? selected_ : -1, 0);
  ::SendMessageA(list, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(list, nullptr, TRUE);
  ShowSelected();
}

void NotificationsPage::SelectionChanged() {
  StoreSelected();
  const LRESULT item = ::SendDlgItemMessageA(Handle(), IDC_NOTIFICATION_LIST, LB_GETCURSEL, 0, 0);
  selected_ = item == LB_ERR ? -1 : static_cast<int>(item);
  if (!HasSelection()) selected_ = -1;
  ShowSelected();
}

void NotificationsPage::ShowSelected() {
  HWND page = Handle();
  showing_ = true;
  static const Notification kEmpty;
  const Notification& shown = HasSelection() ? edited_[selected_] : kEmpty;
  const bool has = HasSelection();
  framework::SetDialogItemCheck(page, IDC_NOTIFICATION_ENABLED, has && shown.enabled);
  framework::SetDialogItemCheck(page, IDC_NOTIFY_PLAY_SOUND, shown.play_sound);
  framework::SetDialogItemCheck(page, IDC_NOTIFY_RUN_PROGRAM, shown.run_program);
  framework::SetDialogItemCheck(page, IDC_NOTIFY_DISPLAY_MESSAGE, shown.display_message);
  framework::SetDialogItemCheck(page, IDC_NOTIFY_SEND_EMAIL, shown.send_email);
  framework::SetDialogItemCheck(page, IDC_NOTIFY_CLEAR_STATISTICS, shown.clear_statistics);
  framework::SetDialogItemCheck(page, IDC_NOTIFY_SHUT_DOWN, shown.shut_down);
  Notification copy = shown;
  for (int id : kTextIds) ::SetDlgItemTextA(page, id, FieldOf(copy, id).c_str());
  UpdateEnabling();
  showing_ = false;
}

void NotificationsPage::UpdateEnabling() {
  HWND page = Handle();
  const bool has = HasSelection();
  for (int id : kNotificationControlIds) ::EnableWindow(Item(id), has);
  const bool sound = has && framework::GetDialogItemCheck(page, IDC_NOTIFY_PLAY_SOUND);
  const bool program = has && framework::GetDialogItemCheck(page, IDC_NOTIFY_RUN_PROGRAM);
  const bool message = has && framework::GetDialogItemCheck(page, IDC_NOTIFY_DISPLAY_MESSAGE);
  const bool mail = has && framework::GetDialogItemCheck(page, IDC_NOTIFY_SEND_EMAIL);
  for (int id : {IDC_NOTIFY_SOUND_FILE, IDC_NOTIFY_SOUND_TEST, IDC_NOTIFY_SOUND_BROWSE})
    ::EnableWindow(Item(id), sound);
  for (int id : {IDC_NOTIFY_PROGRAM_PATH, IDC_NOTIFY_PROGRAM_PARAMETERS, IDC_NOTIFY_PROGRAM_TEST,
                 IDC_NOTIFY_PROGRAM_BROWSE, IDC_NOTIFY_PROGRAM_LABEL, IDC_NOTIFY_PARAMETERS_LABEL})
    ::EnableWindow(Item(id), program);
  for (int id : {IDC_NOTIFY_MESSAGE_TEXT, IDC_NOTIFY_MESSAGE_TEST})
    ::EnableWindow(Item(id), message);
  for (int id : {IDC_NOTIFY_EMAIL_ADVANCED, IDC_NOTIFY_EMAIL_TO, IDC_NOTIFY_SMTP_SERVER})
    ::EnableWindow(Item(id), mail);
  // One e-mail test at a time.
  ::EnableWindow(Item(IDC_NOTIFY_EMAIL_TEST), mail && !mail_test_.Running());
  // The labels and hints of the two mail rows follow their edits.
  for (HWND child = ::GetWindow(page, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (::GetDlgCtrlID(child) != -1) continue;
    RECT label{}, to{}, server{};
    ::GetWindowRect(child, &label);
    ::GetWindowRect(Item(IDC_NOTIFY_EMAIL_TO), &to);
    ::GetWindowRect(Item(IDC_NOTIFY_SMTP_SERVER), &server);
    const LONG middle = (label.top + label.bottom) / 2;
    if ((middle >= to.top && middle < to.bottom) ||
        (middle >= server.top && middle < server.bottom))
      ::EnableWindow(child, mail);
  }
}

void NotificationsPage::AddOrCopy(bool copy) {
  StoreSelected();
  Notification notification = copy && HasSelection() ? edited_[selected_] : template_;
  std::string name = NumberedName(Text(kNewNameText, kNewNotificationSub, "New Notification"),
                                  edited_.Count() + 1);
  const auto taken = [this](const std::string& typed) {
    for (const Notification& other : edited_)
      if (base::SameTextIgnoringCase(other.name, typed)) return true;
    return false;
  };
  if (filters::FilterNameDialog(name, taken).Run(Handle()) != IDOK) return;
  notification.name = name;
  notification.identity = {};  // a new notification, not the one it was copied from
  const int index = edited_.Append(notification);
  if (index < 0) return;
  selected_ = index;
  MarkChanged();
  RebuildList();
}

void NotificationsPage::RenameSelected() {
  StoreSelected();
  if (!HasSelection()) return;
  const int self = selected_;
  const std::string old_name = edited_[self].name;
  std::string name;
  if (!filters::AskForNewName(
          Handle(), edited_.Count(), self,
          [this](int i) -> const std::string& { return edited_[i].name; }, name))
    return;
  edited_[self].name = name;
  MarkChanged();
  RebuildList();
  base::NoticeRename(base::RenamedKind::kNotification, old_name, name);
}

void NotificationsPage::DeleteSelected() {
  if (!HasSelection()) return;
  edited_.Remove(selected_);
  selected_ = -1;
  MarkChanged();
  RebuildList();
}

void NotificationsPage::BrowseSound() {
  StoreSelected();
  if (!HasSelection()) return;
  const std::string chosen = ChooseFile(kWaveFilesSub, edited_[selected_].sound_file);
  if (chosen.empty()) return;
  edited_[selected_].sound_file = chosen.substr(0, kTextChars);
  ::SetDlgItemTextA(Handle(), IDC_NOTIFY_SOUND_FILE, edited_[selected_].sound_file.c_str());
  MarkChanged();
}

void NotificationsPage::BrowseProgram() {
  StoreSelected();
  if (!HasSelection()) return;
  std::string& field = FieldOf(edited_[selected_], program_edit_);
  const std::string chosen = ChooseFile(kAllFilesSub, field);
  if (chosen.empty()) return;
  field = chosen.substr(0, kTextChars);
  ::SetDlgItemTextA(Handle(), program_edit_, field.c_str());
  MarkChanged();
}

AlertFiring NotificationsPage::TestFiring() const {
  AlertFiring firing;
  // An all-zero alert, as decoded from an all-zero record: no name, no Filters.
  const std::vector<uint8_t> zeros(kAlertRecordBytes, 0);
  DecodeAlert(zeros.data(), firing.alert);
  firing.notification = edited_[selected_];
  firing.time = 0;
  firing.value = 0;
  return firing;
}

void NotificationsPage::StartMailTest() {
  if (!HasSelection() || mail_test_.Running()) return;
  if (!mail_test_.Start(TestFiring(), Handle(), kMsgMailTestDone, mail_limits_)) return;
  HWND button = Item(IDC_NOTIFY_EMAIL_TEST);
  char caption[64] = {};
  ::GetWindowTextA(button, caption, sizeof(caption));
  test_caption_ = caption;
  ::SetWindowTextA(button, Text(kMailTexts, mail::kMailSendingText, "Sending...").c_str());
  // The focus leaves the button it greys, for the keys to go on working.
  if (::GetFocus() == button) ::SendMessageA(Handle(), WM_NEXTDLGCTL, 0, FALSE);
  UpdateEnabling();
}

void NotificationsPage::MailTestDone() {
  mail::MailOutcome outcome;
  if (!mail_test_.TakeOutcome(outcome)) return;  // not ours, or not done yet
  ::SetWindowTextA(Item(IDC_NOTIFY_EMAIL_TEST), test_caption_.c_str());
  UpdateEnabling();
  app::ShowMailOutcome(outcome);
}

bool NotificationsPage::OnCommand(int id, int code, HWND) {
  switch (id) {
    case app::kPageOk:
    case app::kPageApply:
      StoreSelected();
      return true;
    case app::kPageCancel:
      return true;
    case IDC_NOTIFICATION_LIST:
      if (code == LBN_SELCHANGE) SelectionChanged();
      return true;
    case IDC_NOTIFY_PROGRAM_PATH:
    case IDC_NOTIFY_PROGRAM_PARAMETERS:
      if (code == EN_SETFOCUS) program_edit_ = id;
      return true;
    default:
      break;
  }
  if (code != BN_CLICKED || showing_) return false;
  switch (id) {
    case IDC_NOTIFICATION_ADD:
      AddOrCopy(false);
      return true;
    case IDC_NOTIFICATION_COPY:
      AddOrCopy(true);
      return true;
    case IDC_NOTIFICATION_DELETE:
      DeleteSelected();
      return true;
    case IDC_NOTIFICATION_RENAME:
      RenameSelected();
      return true;
    case IDC_NOTIFICATION_ENABLED:
      StoreSelected();
      RebuildList();
      return true;
    case IDC_NOTIFY_PLAY_SOUND:
    case IDC_NOTIFY_RUN_PROGRAM:
    case IDC_NOTIFY_DISPLAY_MESSAGE:
    case IDC_NOTIFY_SEND_EMAIL:
      UpdateEnabling();
      return true;
    case IDC_NOTIFY_SOUND_BROWSE:
      BrowseSound();
      return true;
    case IDC_NOTIFY_PROGRAM_BROWSE:
      BrowseProgram();
      return true;
    case IDC_NOTIFY_SOUND_TEST:
      StoreSelected();
      if (HasSelection() && actions_.play_sound) actions_.play_sound(edited_[selected_].sound_file);
      return true;
    case IDC_NOTIFY_PROGRAM_TEST:
      StoreSelected();
      if (HasSelection() && actions_.run_program)
        actions_.run_program(edited_[selected_].program_path,
                             edited_[selected_].program_parameters);
      return true;
    case IDC_NOTIFY_MESSAGE_TEST:
      StoreSelected();
      if (HasSelection() && actions_.show_popup) actions_.show_popup(TestFiring());
      return true;
    case IDC_NOTIFY_EMAIL_TEST:
      StoreSelected();
      StartMailTest();
      return true;
    case IDC_NOTIFY_EMAIL_ADVANCED:
      StoreSelected();
      if (HasSelection() && EmailSettingsDialog(edited_[selected_]).Run(Handle()) == IDOK)
        MarkChanged();
      return true;
    default:
      return false;
  }
}

bool NotificationsPage::OnMessage(UINT message, WPARAM, LPARAM, LRESULT& result) {
  if (message == kMsgMailTestDone) {
    MailTestDone();
    result = 0;
    return true;
  }
  if (message != app::kMsgRefreshPages) return false;
  StoreSelected();
  Reload();
  result = 0;
  return true;
}

}  // namespace alerts
