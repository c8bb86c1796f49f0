// The program's side of alerts: firing one (its Notification's actions on a
// thread of their own) and what each action does on this system.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "alerts/alert_evaluation.h"
#include "alerts/alert_firing.h"

namespace app {

// Posted by an action thread to the main window, which then clears the statistics
// of every Filter queued for it (ClearRequestedStatistics). Its parameters mean
// nothing: anyone may post it, and a post with nothing queued does nothing.
inline constexpr UINT kMsgClearFilterStatistics = 0x8010;

// Starts the Notification of the alert with value, at now.
void FireAlert(const alerts::Alert& alert, uint64_t value, int64_t now);

// Evaluates every enabled alert at the monotonic clock's time and fires those
// whose condition is met, at calendar second now.
void EvaluateProgramAlerts(int64_t now, const alerts::EvaluationClock& clock);

// The actions as this program performs them. Made on the user-interface thread.
alerts::NotificationActions ProgramNotificationActions();

// Done on the main window for an action thread: the live Filter list and the
// statistics files are the user-interface thread's.
void ClearStatisticsOf(const std::string& filter_name);
// Clears the statistics of the Filters that action threads queued; on the main
// window's wake-up.
void ClearRequestedStatistics();

// The alert mail: sender, recipient and subject from the notification, the body
// from the firing. 0 when sent, else the sub-index of the mail text that names
// the step that failed (3 body, 4 connection, 5 login, 6 sending); with test the
// outcome is shown in a message box.
int SendAlertEmail(const alerts::AlertFiring& firing, bool test);

// Enables the shut-down privilege of the program's own process token; false when
// opening the token, looking the privilege up or enabling it fails.
bool EnableShutdownPrivilege();
// Shuts Windows down and powers off, when the privilege could be enabled.
void ShutDownComputer();
// The system call the shut-down ends with; tests put a stand-in here, since
// under Wine the real one ends the whole session.
using ExitWindowsCall = BOOL(WINAPI*)(UINT flags, DWORD reason);
void SetExitWindowsCall(ExitWindowsCall call);

}  // namespace app
