#include "alerts/alert_firing.h"

#include "alerts/notification_trust.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <system_error>
#include <thread>

#include "base/string_table.h"
#include "base/text_compare.h"
#include "base/volume_format.h"

namespace alerts {
namespace {

constexpr uint16_t kAlertTexts = 500;

}  // namespace

const Notification* FindNotification(const base::GrowableArray<Notification>& notifications,
                                     const std::string& name) {
  for (const Notification& notification : notifications)
    if (base::SameTextIgnoringCase(notification.name, name)) return &notification;
  return nullptr;
}

std::unique_ptr<AlertFiring> PrepareFiring(const Alert& alert,
                                           const base::GrowableArray<Notification>& notifications,
                                           int64_t now, uint64_t value) {
  const Notification* notification =
      FindNotification(notifications, alert.config.notification_name);
  if (!notification || !notification->enabled) return nullptr;
  auto firing = std::make_unique<AlertFiring>();
  firing->alert = alert;
  firing->notification = *notification;
  firing->time = static_cast<int32_t>(now);
  firing->value = value;
  return firing;
}

std::vector<std::string> WatchedFilterNames(const Alert& alert) {
  std::vector<std::string> names;
  const int used = std::clamp(alert.config.watched_count, 0, kMaxWatchedFilters);
  for (int i = 0; i < used; ++i) names.push_back(alert.config.watched[i].filter_name);
  return names;
}

std::string FormatFiringTime(int32_t time) {
  // From the platform's conversion, which is safe on any thread.
  const platform::LocalTime local = platform::ToLocalTime(time);
  std::tm parts{};
  parts.tm_year = local.year - 1900;
  parts.tm_mon = local.month - 1;
  parts.tm_mday = local.day;
  parts.tm_wday = local.weekday;
  parts.tm_hour = local.hour;
  parts.tm_min = local.minute;
  parts.tm_sec = local.second;
  parts.tm_isdst = -1;
  char text[128];
  size_t length = std::strftime(text, sizeof(text), "%c", &parts);
  return std::string(text, length);
}

std::string ComposeAlertMailBody(const AlertFiring& firing, const platform::NumberFormat& format) {
  const char* layout = base::Strings().GetText(kAlertTexts, 1);
  const std::string data =
      base::FormatVolume(firing.value, base::kUnitAdaptive, true, false, format);
  const std::string time = FormatFiringTime(firing.time);
  const std::string& name = firing.alert.config.name;
  std::string body;
  if (layout) {
    int length = std::snprintf(nullptr, 0, layout, name.c_str(), time.c_str(), data.c_str());
    if (length > 0) {
      body.resize(static_cast<size_t>(length) + 1);
      std::snprintf(body.data(), body.size(), layout, name.c_str(), time.c_str(), data.c_str());
      body.resize(static_cast<size_t>(length));
    }
  }
  for (const std::string& filter : WatchedFilterNames(firing.alert)) body += filter + "\r\n";
  return body;
}

AlertMail ComposeAlertMail(const AlertFiring& firing, const std::string& default_subject,
                           const platform::NumberFormat& format) {
  const Notification& n = firing.notification;
  AlertMail mail;
  mail.to = n.email_to;
  mail.from = n.email_from.empty() ? n.email_to : n.email_from;
  mail.subject = n.email_subject.empty() ? default_subject : n.email_subject;
  mail.body = ComposeAlertMailBody(firing, format);
  return mail;
}

void RunNotificationActions(const AlertFiring& firing, const NotificationActions& actions) {
  std::string refused;
  const Notification n = HonouredPart(firing.notification, &refused);
  if (!refused.empty())
    platform::DebugOutput("Flowtab: notification " + n.name +
                          " comes from a file another user owns; not run: " + refused);
  if (n.play_sound && actions.play_sound) actions.play_sound(n.sound_file);
  if (n.run_program && actions.run_program)
    actions.run_program(n.program_path, n.program_parameters);
  // Every watched name, also one that no longer matches a live Filter: its
  // statistics file goes all the same.
  if (n.clear_statistics && actions.clear_statistics)
    for (const std::string& name : WatchedFilterNames(firing.alert)) actions.clear_statistics(name);
  if (n.send_email && actions.send_email) actions.send_email(firing);
  if (n.display_message && actions.show_popup) actions.show_popup(firing);
  // Only once the pop-up is closed.
  if (n.shut_down && actions.shut_down) actions.shut_down();
}

bool NotificationThreads::Start(std::unique_ptr<AlertFiring> firing,
                                const NotificationActions& actions) {
  std::shared_ptr<AlertFiring> owned(std::move(firing));
  std::shared_ptr<Counts> counts = counts_;
  counts->running.fetch_add(1);
  try {
    std::thread([owned, actions, counts]() {
      RunNotificationActions(*owned, actions);
      counts->running.fetch_sub(1);
    }).detach();
  } catch (const std::system_error&) {
    counts->running.fetch_sub(1);
    return false;
  }
  counts->started.fetch_add(1);
  return true;
}

}  // namespace alerts
