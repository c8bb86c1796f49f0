#include "alerts/notification_trust.h"

namespace alerts {

bool TrustsNotificationOwner(platform::FileOwner owner) {
  switch (owner) {
    case platform::FileOwner::kRunningUser:
    case platform::FileOwner::kAdministrators:
    case platform::FileOwner::kSystem:
    case platform::FileOwner::kNotKept:
      return true;
    case platform::FileOwner::kOtherAccount:
    case platform::FileOwner::kUnknown:
      return false;
  }
  return false;
}

Notification HonouredPart(const Notification& notification, std::string* refused) {
  Notification honoured = notification;
  if (!notification.untrusted) return honoured;
  std::string left_out;
  auto refuse = [&](bool& action, const char* name) {
    if (!action) return;
    action = false;
    left_out += left_out.empty() ? name : std::string(", ") + name;
  };
  refuse(honoured.run_program, "program");
  refuse(honoured.send_email, "mail");
  refuse(honoured.shut_down, "shut-down");
  if (refused) *refused = left_out;
  return honoured;
}

}  // namespace alerts
