#include "alerts/email_settings_dialog.h"

#include <string>

#include "alerts/email_settings_ids.h"
#include "alerts/smtp_password.h"
#include "framework/application.h"
#include "framework/dialog_helpers.h"

namespace alerts {
namespace {

constexpr int kTextChars = kNotificationTextBytes - 1;
constexpr int kPasswordRefusedText = 510;
// Stands for a stored password: as many hidden characters as the edit shows, and
// nothing of the password itself.
constexpr char kPasswordPlaceholder[] = "********";

std::string ItemText(HWND dialog, int id) {
  char text[kNotificationTextBytes] = {};
  ::GetDlgItemTextA(dialog, id, text, sizeof(text));
  return text;
}

bool HasStoredPassword(const Notification& notification) {
  for (uint8_t byte : notification.smtp_password_field)
    if (byte) return true;
  return false;
}

}  // namespace

INT_PTR EmailSettingsDialog::Run(HWND owner) {
  SetHelp("Flowtab.chm", "Notifications.htm", IDC_EMAIL_HELP);
  return RunModal(framework::App().Instance(), MAKEINTRESOURCEA(IDD_EMAIL_SETTINGS), owner);
}

bool EmailSettingsDialog::OnInit() {
  HWND dialog = Handle();
  framework::App().PrepareDialog(dialog, false);
  for (int id : {IDC_EMAIL_SUBJECT, IDC_EMAIL_FROM, IDC_SMTP_LOGIN, IDC_SMTP_PASSWORD})
    ::SendDlgItemMessageA(dialog, id, EM_LIMITTEXT, kTextChars, 0);
  ::SetDlgItemTextA(dialog, IDC_EMAIL_SUBJECT, notification_.email_subject.c_str());
  ::SetDlgItemTextA(dialog, IDC_EMAIL_FROM, notification_.email_from.c_str());
  ::SetDlgItemTextA(dialog, IDC_SMTP_LOGIN, notification_.smtp_login.c_str());
  ::SetDlgItemTextA(dialog, IDC_SMTP_PASSWORD,
                    HasStoredPassword(notification_) ? kPasswordPlaceholder : "");
  // Setting the text clears the edit's modified flag: only typing sets it.
  ::SendDlgItemMessageA(dialog, IDC_SMTP_PASSWORD, EM_SETMODIFY, FALSE, 0);
  framework::SetDialogItemCheck(dialog, IDC_SMTP_AUTHENTICATION, notification_.smtp_authentication);
  UpdateEnabling();
  framework::CentreWindow(dialog, nullptr);
  return true;
}

void EmailSettingsDialog::UpdateEnabling() {
  const bool login = framework::GetDialogItemCheck(Handle(), IDC_SMTP_AUTHENTICATION);
  for (int id : {IDC_SMTP_LOGIN_LABEL, IDC_SMTP_LOGIN, IDC_SMTP_PASSWORD_LABEL, IDC_SMTP_PASSWORD})
    ::EnableWindow(Item(id), login);
}

bool EmailSettingsDialog::StoreFields() {
  HWND dialog = Handle();
  Notification edited = notification_;
  edited.email_subject = ItemText(dialog, IDC_EMAIL_SUBJECT);
  edited.email_from = ItemText(dialog, IDC_EMAIL_FROM);
  edited.smtp_authentication = framework::GetDialogItemCheck(dialog, IDC_SMTP_AUTHENTICATION);
  edited.smtp_login = ItemText(dialog, IDC_SMTP_LOGIN);
  if (::SendDlgItemMessageA(dialog, IDC_SMTP_PASSWORD, EM_GETMODIFY, 0, 0) &&
      !SetSmtpPassword(edited, ItemText(dialog, IDC_SMTP_PASSWORD))) {
    // Kept in clear it would end up in the notification's file: refused.
    framework::Application& app = framework::App();
    const char* text = app.Strings().GetText(kPasswordRefusedText, 0);
    char caption[128] = {};
    ::GetWindowTextA(dialog, caption, sizeof(caption));
    app.ShowMessage(dialog, caption, text ? text : "",
                    framework::kMessageError | framework::kMessageOk);
    framework::FocusDialogItem(dialog, IDC_SMTP_PASSWORD);
    return false;
  }
  notification_ = edited;
  return true;
}

bool EmailSettingsDialog::OnCommand(int id, int code, HWND) {
  if (code != BN_CLICKED) return false;
  switch (id) {
    case IDOK:
      if (StoreFields()) End(IDOK);
      return true;
    case IDCANCEL:
      End(IDCANCEL);
      return true;
    case IDC_SMTP_AUTHENTICATION:
      UpdateEnabling();
      return true;
    default:
      return false;
  }
}

}  // namespace alerts
