// The program's side of alerts: firing one (its Notification's actions on a
// thread of their own) and what each action does on this system.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "alerts/alert_evaluation.h"
#include "alerts/alert_firing.h"
#include "mail/mail_delivery.h"

namespace app {

// Posted by an action thread to the main window, which then clears the statistics
// of every Filter queued for it (ClearRequestedStatistics). Its parameters mean
// nothing: anyone may post it, and a post with nothing queued does nothing.
inline constexpr UINT kMsgClearFilterStatistics = 0x8010;

// Starts the Notification of the alert with value, at now, on a thread of threads.
void FireAlert(const alerts::Alert& alert, uint64_t value, int64_t now,
               alerts::NotificationThreads& threads);

// Evaluates every enabled alert at the monotonic clock's time and fires those
// whose condition is met, at calendar second now, on threads of threads.
void EvaluateProgramAlerts(int64_t now, const alerts::EvaluationClock& clock,
                           alerts::NotificationThreads& threads);

// The actions as this program performs them. Made on the user-interface thread.
alerts::NotificationActions ProgramNotificationActions();

// Done on the main window for an action thread: the live Filter list and the
// statistics files are the user-interface thread's.
void ClearStatisticsOf(const std::string& filter_name);
// Clears the statistics of the Filters that action threads queued; on the main
// window's wake-up.
void ClearRequestedStatistics();

// The alert mail: sender, recipient and subject from the notification, the body
// from the firing, the server and login too. Made where the string table may be
// read.
mail::MailJob AlertMailJob(const alerts::AlertFiring& firing);

// Sends it within limits, at the calendar's time; on any thread.
mail::MailOutcome DeliverAlertMail(const mail::MailJob& job, const mail::MailLimits& limits);

// The e-mail test's message box: what was sent, or what failed.
void ShowMailOutcome(const mail::MailOutcome& outcome);

// An alert's mail, on its action thread: composed, sent within the whole-mail
// deadline, a failure named in a debug line (its text, step and code). With
// test, the outcome is also shown in the box.
mail::MailOutcome SendAlertEmail(const alerts::AlertFiring& firing, bool test);

// The e-mail test of the Notifications page, on a thread of its own so that the
// program goes on while a server answers slowly or not at all. The thread owns
// what it uses; when it is done it posts message to window with nothing in it,
// and the outcome stays here, so a message that another program posts finds no
// outcome and does nothing. Destroying the run while it goes on cancels the
// mail: the thread stops at its next wait and ends by itself.
class MailTestRun {
 public:
  MailTestRun() = default;
  ~MailTestRun() { Cancel(); }
  MailTestRun(const MailTestRun&) = delete;
  MailTestRun& operator=(const MailTestRun&) = delete;

  // False when a test is already running or no thread could start.
  bool Start(const alerts::AlertFiring& firing, HWND window, UINT message,
             const mail::MailLimits& limits = {});
  bool Running() const { return shared_ != nullptr; }
  // Once the thread is done: its outcome, and the run is over. False while it
  // goes on, and when none runs.
  bool TakeOutcome(mail::MailOutcome& outcome);
  void Cancel();

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

// Enables the shut-down privilege of the program's own process token; false when
// opening the token, looking the privilege up or enabling it fails.
bool EnableShutdownPrivilege();
// The system call the shut-down ends with; tests pass a stand-in, since under
// Wine the real one ends the whole session.
using ExitWindowsCall = BOOL(WINAPI*)(UINT flags, DWORD reason);
// Shuts Windows down and powers off through exit_windows, when the privilege
// could be enabled.
void ShutDownComputer(ExitWindowsCall exit_windows = ::ExitWindowsEx);

}  // namespace app
