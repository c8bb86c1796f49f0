// Whose notifications this user's program acts on. A notification can start a
// program or open a file, mail with the user's protected password and shut the
// computer down, all with the rights of the user whose program fires it; in a data
// folder that other users can write, one planted or changed by another user would
// do that for them. So those actions run only from a file that this user, the
// administrators or the system own; what another account's file asks for is
// reduced to the actions that stay inside the program (sound, pop-up, clearing
// the watched Filters' statistics).
#pragma once

#include "alerts/notification_record.h"
#include "platform/platform.h"

namespace alerts {

// Whether a notification file with this owner is run in full. A file system that
// keeps no owners gives nothing to go by (and no other user to fear on it); an
// owner that cannot be read is not trusted.
bool TrustsNotificationOwner(platform::FileOwner owner);

// What is run of notification: all of it, or for an untrusted one without the
// program or file, the mail and the shut-down. refused, when given, names what
// was left out ("program", "mail", "shut-down").
Notification HonouredPart(const Notification& notification, std::string* refused = nullptr);

}  // namespace alerts
