#include "app/alert_actions.h"

#include <mmsystem.h>
#include <shellapi.h>

#include <atomic>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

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
constexpr int kMailSubjectText = 0;
constexpr int kMailCaptionText = 2;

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

// Names of the Filters whose statistics action threads asked to clear, taken by
// the main window when the wake-up arrives.
std::mutex g_clear_mutex;
std::vector<std::string> g_clear_requests;

void RequestStatisticsClear(HWND main, const std::string& filter_name) {
  if (!main) return;
  {
    std::lock_guard<std::mutex> lock(g_clear_mutex);
    g_clear_requests.push_back(filter_name);
  }
  // Posted, never sent: an action thread does not wait for the user interface.
  // The message only wakes the main window; what to clear stays in this queue,
  // so a post from another program carries nothing that is followed.
  ::PostMessageA(main, kMsgClearFilterStatistics, 0, 0);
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
  actions.shut_down = [] { ShutDownComputer(); };
  return actions;
}

void FireAlert(const alerts::Alert& alert, uint64_t value, int64_t now,
               alerts::NotificationThreads& threads) {
  std::unique_ptr<alerts::AlertFiring> firing =
      alerts::PrepareFiring(alert, alerts::NotificationList(), now, value);
  if (firing) threads.Start(std::move(firing), ProgramNotificationActions());
}

void EvaluateProgramAlerts(int64_t now, const alerts::EvaluationClock& clock,
                           alerts::NotificationThreads& threads) {
  alerts::EvaluateAlerts(alerts::AlertList(), filters::LiveFilters(), clock,
                         [now, &threads](alerts::Alert& alert, uint64_t value) {
                           CountAlertFiring(alert.config.name);
                           FireAlert(alert, value, now, threads);
                         });
}

void ClearStatisticsOf(const std::string& filter_name) {
  statistics::ClearFilterStatistics(filters::LiveFilters(), framework::Settings().UserDirectory(),
                                    filter_name);
}

void ClearRequestedStatistics() {
  std::vector<std::string> names;
  {
    std::lock_guard<std::mutex> lock(g_clear_mutex);
    names.swap(g_clear_requests);
  }
  for (const std::string& name : names) ClearStatisticsOf(name);
}

mail::MailJob AlertMailJob(const alerts::AlertFiring& firing) {
  const char* subject = framework::App().Strings().GetText(kMailTexts, kMailSubjectText);
  const alerts::AlertMail mail =
      alerts::ComposeAlertMail(firing, subject ? subject : "", base::ProgramNumberFormat());
  const alerts::Notification& notification = firing.notification;
  mail::MailJob job;
  job.server = notification.smtp_server;
  job.from = mail.from;
  job.to = mail.to;
  job.subject = mail.subject;
  job.body = mail.body;
  job.log_in = notification.smtp_authentication && !notification.smtp_login.empty();
  job.login = notification.smtp_login;
  if (job.log_in) job.password = alerts::SmtpPasswordOf(notification);
  return job;
}

mail::MailOutcome DeliverAlertMail(const mail::MailJob& job, const mail::MailLimits& limits) {
  return mail::DeliverMail(job, limits, platform::CalendarSeconds(), -platform::UtcBiasMinutes());
}

void ShowMailOutcome(const mail::MailOutcome& outcome) {
  framework::Application& app = framework::App();
  const char* caption = app.Strings().GetText(kMailTexts, kMailCaptionText);
  const char* text = app.Strings().GetText(kMailTexts, mail::OutcomeTextIndex(outcome));
  app.ShowMessage(nullptr, caption ? caption : "", text ? text : "",
                  (outcome.Sent() ? framework::kMessageInformation : framework::kMessageError) |
                      framework::kMessageOk);
}

mail::MailOutcome SendAlertEmail(const alerts::AlertFiring& firing, bool test) {
  const mail::MailJob job = AlertMailJob(firing);
  const mail::MailOutcome outcome = DeliverAlertMail(job, {});
  if (!outcome.Sent()) {
    // The text the e-mail test would show, with the step and the client's code.
    const char* text =
        framework::App().Strings().GetText(kMailTexts, mail::OutcomeTextIndex(outcome));
    platform::DebugOutput("Flowtab: alert mail to " + job.to + " through " + job.server + ": " +
                          (text ? text : "") + " (" + mail::DescribeOutcome(outcome) + ")");
  }
  if (test) ShowMailOutcome(outcome);
  return outcome;
}

struct MailTestRun::Shared {
  std::atomic<bool> cancel{false};
  std::atomic<bool> done{false};
  mail::MailOutcome outcome;  // written before done, read after it
};

bool MailTestRun::Start(const alerts::AlertFiring& firing, HWND window, UINT message,
                        const mail::MailLimits& limits) {
  if (shared_) return false;
  auto shared = std::make_shared<Shared>();
  mail::MailLimits own_limits = limits;
  own_limits.cancel = &shared->cancel;
  try {
    std::thread([shared, job = AlertMailJob(firing), own_limits, window, message]() {
      shared->outcome = DeliverAlertMail(job, own_limits);
      shared->done.store(true);
      // Only a wake-up: a window that is gone, or another one, learns nothing.
      ::PostMessageA(window, message, 0, 0);
    }).detach();
  } catch (const std::system_error&) {
    return false;
  }
  shared_ = std::move(shared);
  return true;
}

bool MailTestRun::TakeOutcome(mail::MailOutcome& outcome) {
  if (!shared_ || !shared_->done.load()) return false;
  outcome = shared_->outcome;
  shared_.reset();
  return true;
}

void MailTestRun::Cancel() {
  if (shared_) shared_->cancel.store(true);
  shared_.reset();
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

void ShutDownComputer(ExitWindowsCall exit_windows) {
  if ((framework::App().OsBits() & base::kOsNtFamily) && !EnableShutdownPrivilege()) return;
  // Other programs are asked, not forced, to close.
  exit_windows(EWX_SHUTDOWN | EWX_POWEROFF, 0);
}

}  // namespace app
