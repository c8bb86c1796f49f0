// The program's alerts and notifications, in the order their files were found.
#pragma once

#include "alerts/alert_record.h"
#include "alerts/notification_record.h"
#include "base/growable_array.h"

namespace alerts {

base::GrowableArray<Alert>& AlertList();
base::GrowableArray<Notification>& NotificationList();

// Gives every alert's watched Filters the index of the first live Filter of exactly
// that name, or -1.
void ResolveWatchedFilters();

}  // namespace alerts
