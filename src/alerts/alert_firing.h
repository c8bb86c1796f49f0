// What a firing alert does: the Notification it names is found, a private copy
// of both goes to a thread of its own, and that thread runs the Notification's
// actions in their fixed order. The system's side of each action comes in as a
// callback, so that the order and the rules are portable and tested natively.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "alerts/alert_record.h"
#include "alerts/notification_record.h"
#include "base/growable_array.h"
#include "platform/platform.h"

namespace alerts {

// A firing's own copies: the action thread shares nothing with the live lists.
struct AlertFiring {
  Alert alert;
  Notification notification;
  int32_t time = 0;  // seconds since 1970
  uint64_t value = 0;
};

// The first Notification named name without regard to case, or null.
const Notification* FindNotification(const base::GrowableArray<Notification>& notifications,
                                     const std::string& name);

// The firing of alert at now with value, or null when its Notification is
// missing or disabled (the alert still counts as fired).
std::unique_ptr<AlertFiring> PrepareFiring(const Alert& alert,
                                           const base::GrowableArray<Notification>& notifications,
                                           int64_t now, uint64_t value);

// The names of the alert's used watched Filters, in order.
std::vector<std::string> WatchedFilterNames(const Alert& alert);

// The firing time as the locale writes a date and time ("%c").
std::string FormatFiringTime(int32_t time);

// The alert mail's text: alert, time, data and the Filters, one per line.
std::string ComposeAlertMailBody(const AlertFiring& firing, const platform::NumberFormat& format);

// The alert mail as it goes out: from EmailFrom (EmailTo when that is empty) to
// EmailTo, with EmailSubject or default_subject.
struct AlertMail {
  std::string from;
  std::string to;
  std::string subject;
  std::string body;
};
AlertMail ComposeAlertMail(const AlertFiring& firing, const std::string& default_subject,
                           const platform::NumberFormat& format);

// The system's side of the actions. Each may fail; none stops the others.
struct NotificationActions {
  std::function<void(const std::string& sound_file)> play_sound;
  std::function<void(const std::string& path, const std::string& parameters)> run_program;
  std::function<void(const std::string& filter_name)> clear_statistics;
  std::function<void(const AlertFiring& firing)> send_email;
  std::function<void(const AlertFiring& firing)> show_popup;  // returns once closed
  std::function<void()> shut_down;
};

// The actions the firing's Notification asks for, in order: sound, program,
// clearing the watched Filters' statistics, mail, pop-up (waited for), shut-down.
void RunNotificationActions(const AlertFiring& firing, const NotificationActions& actions);

// The action threads of one owner (the program's main window, or a test): each
// firing's actions run on a thread of their own, counted here. The threads are
// detached and may outlive the owner, so the counts live in a block each thread
// shares.
class NotificationThreads {
 public:
  // Runs the actions on a thread of the firing's own, which then frees it; false
  // when the thread could not start (the firing is lost).
  bool Start(std::unique_ptr<AlertFiring> firing, const NotificationActions& actions);

  // Threads started, and those still running.
  int Started() const { return counts_->started.load(); }
  int Running() const { return counts_->running.load(); }

 private:
  struct Counts {
    std::atomic<int> started{0};
    std::atomic<int> running{0};
  };
  std::shared_ptr<Counts> counts_ = std::make_shared<Counts>();
};

}  // namespace alerts
