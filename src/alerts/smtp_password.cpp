#include "alerts/smtp_password.h"

#include <algorithm>
#include <cstring>

#include "base/protected_text.h"

namespace alerts {
namespace {

// The whole protected form (marker and base64) before its terminating zero.
constexpr size_t kMaxProtectedBytes = kNotificationTextBytes - 1;

bool HoldsProtectedForm(const Notification& n) {
  return std::memcmp(n.smtp_password_field.data(), base::kProtectedMarker,
                     base::kProtectedMarkerBytes) == 0;
}

// The text up to the first zero; a field without one is taken whole.
std::string FieldText(const Notification& n) {
  const auto& field = n.smtp_password_field;
  return std::string(field.begin(), std::find(field.begin(), field.end(), uint8_t{0}));
}

}  // namespace

bool HoldsClearPassword(const Notification& n) {
  return n.smtp_password_field[0] != 0 && !HoldsProtectedForm(n);
}

std::string SmtpPasswordOf(const Notification& n) {
  if (!HoldsProtectedForm(n)) return FieldText(n);
  const auto& field = n.smtp_password_field;
  // A protected form without its terminator is damaged.
  if (std::find(field.begin(), field.end(), uint8_t{0}) == field.end()) return {};
  std::string clear;
  return base::UnprotectText(FieldText(n), clear) ? clear : std::string();
}

bool SetSmtpPassword(Notification& n, const std::string& password) {
  std::array<uint8_t, kNotificationTextBytes> field{};
  if (!password.empty()) {
    const std::string text = base::ProtectText(password);
    if (text.empty() || text.size() > kMaxProtectedBytes) return false;
    std::memcpy(field.data(), text.data(), text.size());
  }
  n.smtp_password_field = field;
  return true;
}

bool ProtectClearPassword(Notification& n) {
  if (!HoldsClearPassword(n)) return true;
  return SetSmtpPassword(n, FieldText(n));
}

}  // namespace alerts
