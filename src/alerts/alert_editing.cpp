#include "alerts/alert_editing.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace alerts {
namespace {

// Offsets in the record's image: the notification's name and what follows it up
// to the reset flag.
constexpr int kNotificationNameOffset = 4521;
constexpr int kThresholdOffset = 4781;
constexpr int kResetRequestedOffset = 4789;

}  // namespace

float ClampAlertAmount(double amount) {
  if (std::isnan(amount) || amount < kMinAlertAmount) amount = kMinAlertAmount;
  if (amount > kMaxAlertAmount) amount = kMaxAlertAmount;
  return static_cast<float>(amount);
}

bool AlertAmountAllowed(double amount, int unit) {
  if (std::isnan(amount) || amount < kMinAlertAmount || amount > kMaxAlertAmount) return false;
  long double bytes = amount;
  for (int i = 0; i < unit; ++i) bytes *= 1024;
  return bytes >= 1;
}

int16_t ClampWindowLength(int length) {
  if (length < kMinWindowLength) return kMinWindowLength;
  if (length > kMaxWindowLength) return kMaxWindowLength;
  return static_cast<int16_t>(length);
}

void FinishAlertEdit(const Alert& before, Alert& edited) {
  AlertConfig& config = edited.config;
  auto clamp = [](float& amount) { amount = ClampAlertAmount(amount); };
  clamp(config.reach_amount);
  clamp(config.volume_amount);
  clamp(config.each_amount);
  config.window_length = ClampWindowLength(config.window_length);
  config.threshold = ComputeAlertThreshold(config);

  std::vector<uint8_t> old_image(kAlertRecordBytes), new_image(kAlertRecordBytes);
  EncodeAlert(before, old_image.data());
  EncodeAlert(edited, new_image.data());
  const bool changed =
      std::memcmp(old_image.data(), new_image.data(), kNotificationNameOffset) != 0 ||
      std::memcmp(old_image.data() + kThresholdOffset, new_image.data() + kThresholdOffset,
                  kResetRequestedOffset + 1 - kThresholdOffset) != 0;
  if (changed) config.reset_requested = true;
}

Alert PrepareNewAlert(const Alert& model, const std::string& name) {
  Alert alert = model;
  alert.identity = base::NewRecordIdentity();  // a new alert, not the model
  alert.config.name = name;
  ResetAlertState(alert, false);
  return alert;
}

std::string NumberedName(const std::string& base, int number) {
  return base + " " + std::to_string(number);
}

void RenameFilterInAlerts(base::GrowableArray<Alert>& alerts, const std::string& old_name,
                          const std::string& new_name) {
  for (Alert& alert : alerts)
    for (int i = 0; i < alert.config.watched_count && i < kMaxWatchedFilters; ++i)
      if (alert.config.watched[i].filter_name == old_name)
        alert.config.watched[i].filter_name = new_name;
}

void RenameNotificationInAlerts(base::GrowableArray<Alert>& alerts, const std::string& old_name,
                                const std::string& new_name) {
  for (Alert& alert : alerts)
    if (alert.config.notification_name == old_name) alert.config.notification_name = new_name;
}

}  // namespace alerts
