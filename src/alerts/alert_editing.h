// The rules the Alerts page applies when it stores what the user typed: the
// ranges of the amounts and of the window length, the threshold, and when an
// edit asks for the alert's run-time state to be cleared.
#pragma once

#include <cstdint>
#include <string>

#include "alerts/alert_record.h"
#include "base/growable_array.h"

namespace alerts {

inline constexpr double kMinAlertAmount = 0.01;
inline constexpr double kMaxAlertAmount = 1073741824.0;  // 2^30
inline constexpr int kMinWindowLength = 1;
inline constexpr int kMaxWindowLength = 59;

// The amount brought into 0.01 to 2^30; not-a-number gives 0.01.
float ClampAlertAmount(double amount);
// An amount the alert can use in its unit (0 bytes to 4 terabytes): from
// kMinAlertAmount to kMaxAlertAmount and at least one whole byte, for a threshold
// of 0 would fire at every evaluation.
bool AlertAmountAllowed(double amount, int unit);
int16_t ClampWindowLength(int length);

// Finishes an alert the page has read back into edited, from before as it was:
// amounts and window length into their ranges, the threshold of the current
// condition kind, and ResetRequested set when anything before it in the record
// (or the flag itself) differs from before. The notification's name is left out
// of that comparison: choosing another notification keeps the alert's state.
void FinishAlertEdit(const Alert& before, Alert& edited);

// A new alert for "Add..." or "Copy..." from model, named name: the run-time
// state cleared as at loading (a reached threshold of a copied "reaches" alert
// is kept), no reset requested.
Alert PrepareNewAlert(const Alert& model, const std::string& name);

// "New Alert 3": the default name of a new record.
std::string NumberedName(const std::string& base, int number);

// A Filter or a notification renamed in the dialog: the alerts that name it
// (exactly, as they find it) name it anew. Run-time states are left alone: the
// alert watches the same traffic and fires the same actions.
void RenameFilterInAlerts(base::GrowableArray<Alert>& alerts, const std::string& old_name,
                          const std::string& new_name);
void RenameNotificationInAlerts(base::GrowableArray<Alert>& alerts, const std::string& old_name,
                                const std::string& new_name);

}  // namespace alerts
