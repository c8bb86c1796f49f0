// Feeds a Notification's password field, as a file holds it, to the code that
// turns it back into the password. Checks: a field that is not the protected
// form is taken as clear text up to its first zero; a protected one gives either
// nothing (damaged, cut) or a password that protects and reads back the same;
// taking over a clear password leaves no clear text in the field and the same
// password to read; and whatever the field, storing what was read and reading
// it again changes nothing.
//
// Input: the field's bytes (the rest of the 260 zero).

#include <algorithm>
#include <cstring>

#include "alerts/notification_record.h"
#include "alerts/smtp_password.h"
#include "fuzz_support.h"

namespace {

using fuzz::Check;

constexpr char kMarker[] = "\x01P1:";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  alerts::Notification notification;
  notification.smtp_password_field.fill(0);
  std::memcpy(notification.smtp_password_field.data(), data,
              std::min(size, notification.smtp_password_field.size()));
  const auto& field = notification.smtp_password_field;
  const bool marked = std::memcmp(field.data(), kMarker, 4) == 0;

  const std::string password = alerts::SmtpPasswordOf(notification);
  Check(alerts::HoldsClearPassword(notification) == (field[0] != 0 && !marked));
  if (!marked) {
    const auto end = std::find(field.begin(), field.end(), uint8_t{0});
    Check(password == std::string(field.begin(), end));
  }
  Check(password.find('\0') == std::string::npos || marked);

  // What was read, stored again (protected), reads back the same.
  alerts::Notification stored = notification;
  if (alerts::SetSmtpPassword(stored, password)) {
    Check(alerts::SmtpPasswordOf(stored) == password);
    Check(!alerts::HoldsClearPassword(stored));
    Check(password.empty() == (stored.smtp_password_field[0] == 0));
  } else {
    Check(stored.smtp_password_field == notification.smtp_password_field);
  }

  // Taking over a clear password: protected afterwards, or left as it was.
  alerts::Notification taken = notification;
  const bool protected_now = alerts::ProtectClearPassword(taken);
  if (protected_now) {
    Check(!alerts::HoldsClearPassword(taken));
    Check(alerts::SmtpPasswordOf(taken) == password);
  } else {
    Check(taken.smtp_password_field == notification.smtp_password_field);
  }
  return 0;
}
