#include "app/alert_actions.h"

#include <mmsystem.h>
#include <shellapi.h>

#include "alerts/alert_evaluation.h"
#include "alerts/alert_list.h"
#include "alerts/alert_popup_dialog.h"
#include "alerts/smtp_password.h"
#include "app/main_window.h"
#include "app/metrics_endpoint.h"
#include "base/os_bits.h"
#include "base/volume_format.h"
#include "filters/filter_matching.h"
#include "framework/application.h"
#include "framework/settings_store.h"
#include "mail/smtp_connection.h"
#include "platform/win32/win32_handle.h"
#include "statistics/statistics_file.h"

namespace app {
namespace {

constexpr uint16_t kMailTexts = 500;
// Sub-indexes of the mail texts: the outcome of a send.
constexpr int kMailSubjectText = 0;
constexpr int kMailCaptionText = 2;
constexpr int kMailBodyFailed = 3;
constexpr int kMailConnectFailed = 4;
constexpr int kMailLoginFailed = 5;
constexpr int kMailSendFailed = 6;
constexpr int kMailSentText = 7;

ExitWindowsCall g_exit_windows = ::ExitWindowsEx;

void PlayAlertSound(const std::string& file) {
  // Returns at once; a file that cannot be played stays silent rather than
  // sounding the system's default.
  ::PlaySoundA(file.c_str(), nullptr, SND_ASYNC | SND_FILENAME | SND_NODEFAULT);
}

void RunAlertProgram(const std::string& path, const std::string& parameters) {
  // The default verb: a document or web address opens in its program. A path
  // that cannot be opened is passed over without the shell's error box, which
  // would hold the remaining actions until someone closed it.
  SHELLEXECUTEINFOA info{};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_FLAG_NO_UI;
  info.lpFile = path.c_str();
  info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
  info.nShow = SW_SHOWNORMAL;
  ::ShellExecuteExA(&info);
}

void RequestStatisticsClear(HWND main, const std::string& filter_name) {
  if (!main) return;
  auto* name = new std::string(filter_name);
  // Posted, never sent: an action thread does not wait for the user interface.
  if (!::PostMessageA(main, kMsgClearFilterStatistics, 0, reinterpret_cast<LPARAM>(name)))
    delete name;
}

// Hands the mail to the server the notification names: 0 when sent, else the
// sub-index of the text that says which step failed.
int DeliverAlertMail(const alerts::AlertMail& mail, const alerts::Notification& notification) {
  mail::MailMessage message;
  message.SetSender(mail.from);
  if (!mail.to.empty()) message.AddRecipient(mail.to);
  message.SetSubject(mail.subject);
  if (message.SetBody(mail.body) != mail::kMailOk) return kMailBodyFailed;
  const mail::ServerName server = mail::ParseServerName(notification.smtp_server);
  mail::SmtpConnection connection;
  if (connection.Open(server.host, server.port) != mail::kSmtpOk) return kMailConnectFailed;
  if (notification.smtp_authentication && !notification.smtp_login.empty() &&
      connection.AuthLogin(notification.smtp_login, alerts::SmtpPasswordOf(notification)) !=
          mail::kSmtpOk)
    return kMailLoginFailed;
  if (connection.SendMailMessage(message, platform::CalendarSeconds(),
                                 -platform::UtcBiasMinutes()) != mail::kSmtpOk)
    return kMailSendFailed;
  connection.Quit();
  return 0;
}

}  // namespace

alerts::NotificationActions ProgramNotificationActions() {
  alerts::NotificationActions actions;
  actions.play_sound = PlayAlertSound;
  actions.run_program = RunAlertProgram;
  // The window is looked up here, on the user-interface thread: the framework's
  // window list is not for action threads to read.
  actions.clear_statistics = [main = MainWindowHandle()](const std::string& name) {
    RequestStatisticsClear(main, name);
  };
  actions.send_email = [](const alerts::AlertFiring& firing) { SendAlertEmail(firing, false); };
  actions.show_popup = alerts::ShowAlertPopup;
  actions.shut_down = ShutDownComputer;
  return actions;
}

void FireAlert(const alerts::Alert& alert, uint64_t value, int64_t now) {
  std::unique_ptr<alerts::AlertFiring> firing =
      alerts::PrepareFiring(alert, alerts::NotificationList(), now, value);
  if (firing) alerts::StartNotificationThread(std::move(firing), ProgramNotificationActions());
}

void EvaluateProgramAlerts(int64_t now, const alerts::EvaluationClock& clock) {
  alerts::EvaluateAlerts(alerts::AlertList(), filters::LiveFilters(), clock,
                         [now](alerts::Alert& alert, uint64_t value) {
                           CountAlertFiring(alert.config.name);
                           FireAlert(alert, value, now);
                         });
}

void ClearStatisticsOf(const std::string& filter_name) {
  statistics::ClearFilterStatistics(filters::LiveFilters(), framework::Settings().UserDirectory(),
                                    filter_name);
}

int SendAlertEmail(const alerts::AlertFiring& firing, bool test) {
  framework::Application& app = framework::App();
  const char* subject = app.Strings().GetText(kMailTexts, kMailSubjectText);
  const alerts::AlertMail mail =
      alerts::ComposeAlertMail(firing, subject ? subject : "", base::ProgramNumberFormat());
  const int result = DeliverAlertMail(mail, firing.notification);
  if (test) {
    const char* caption = app.Strings().GetText(kMailTexts, kMailCaptionText);
    const char* text = app.Strings().GetText(kMailTexts, result == 0 ? kMailSentText : result);
    app.ShowMessage(nullptr, caption ? caption : "", text ? text : "",
                    (result == 0 ? framework::kMessageInformation : framework::kMessageError) |
                        framework::kMessageOk);
  }
  return result;
}

bool EnableShutdownPrivilege() {
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &raw))
    return false;
  platform::ScopedHandle token(raw);
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (!::LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &privileges.Privileges[0].Luid))
    return false;
  // Succeeds also when not every privilege was granted; the last error tells.
  if (!::AdjustTokenPrivileges(token.Get(), FALSE, &privileges, 0, nullptr, nullptr)) return false;
  return ::GetLastError() == ERROR_SUCCESS;
}

void ShutDownComputer() {
  if ((framework::App().OsBits() & base::kOsNtFamily) && !EnableShutdownPrivilege()) return;
  // Other programs are asked, not forced, to close.
  g_exit_windows(EWX_SHUTDOWN | EWX_POWEROFF, 0);
}

void SetExitWindowsCall(ExitWindowsCall call) {
  g_exit_windows = call ? call : ::ExitWindowsEx;
}

}  // namespace app
