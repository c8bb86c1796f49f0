// Alert firings: which Notification they start, the order of its actions, the
// alert mail's text, and one thread per firing.
#include "alerts/alert_firing.h"
#include "alerts/notification_trust.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "app/program_texts.h"
#include "base/string_table.h"

namespace {

using alerts::Alert;
using alerts::AlertFiring;
using alerts::Notification;

const platform::NumberFormat kPoint = {",", ".", ",", 3, true};

base::GrowableArray<Notification> Notifications() {
  base::GrowableArray<Notification> list;
  Notification off;
  off.name = "Quiet";
  off.enabled = false;
  list.Append(off);
  Notification on;
  on.name = "Mail Me";
  list.Append(on);
  return list;
}

Alert WatchingTwo() {
  Alert alert;
  alert.config.name = "Internet quota";
  alert.config.watched_count = 2;
  alert.config.watched[0] = {"Internet", 0};
  alert.config.watched[1] = {"Renamed away", -1};
  return alert;
}

TEST(AlertFiring, TheNotificationIsFoundByNameWithoutRegardToCase) {
  base::GrowableArray<Notification> list = Notifications();
  Alert alert = WatchingTwo();
  alert.config.notification_name = "mail me";
  std::unique_ptr<AlertFiring> firing = alerts::PrepareFiring(alert, list, 1'700'000'000, 42);
  ASSERT_NE(firing, nullptr);
  EXPECT_EQ(firing->notification.name, "Mail Me");
  EXPECT_EQ(firing->alert, alert) << "a copy of the alert";
  EXPECT_EQ(firing->time, 1'700'000'000);
  EXPECT_EQ(firing->value, 42u);
  alert.config.notification_name = "quiet";
  EXPECT_EQ(alerts::PrepareFiring(alert, list, 0, 0), nullptr) << "disabled";
  alert.config.notification_name = "Nobody";
  EXPECT_EQ(alerts::PrepareFiring(alert, list, 0, 0), nullptr) << "missing";
}

TEST(AlertFiring, ActionsRunInTheirOrderAndShutDownWaitsForThePopup) {
  AlertFiring firing;
  firing.alert = WatchingTwo();
  Notification& n = firing.notification;
  n.play_sound = n.run_program = n.clear_statistics = n.send_email = n.display_message =
      n.shut_down = true;
  n.sound_file = "chime.wav";
  n.program_path = "notify.exe";
  n.program_parameters = "--alert";
  std::vector<std::string> done;
  alerts::NotificationActions actions;
  actions.play_sound = [&](const std::string& file) { done.push_back("sound " + file); };
  actions.run_program = [&](const std::string& path, const std::string& parameters) {
    done.push_back("run " + path + " " + parameters);
  };
  actions.clear_statistics = [&](const std::string& name) { done.push_back("clear " + name); };
  actions.send_email = [&](const AlertFiring&) { done.push_back("mail"); };
  actions.show_popup = [&](const AlertFiring&) { done.push_back("popup closed"); };
  actions.shut_down = [&]() { done.push_back("shut down"); };
  alerts::RunNotificationActions(firing, actions);
  EXPECT_EQ(done,
            (std::vector<std::string>{"sound chime.wav", "run notify.exe --alert", "clear Internet",
                                      "clear Renamed away", "mail", "popup closed", "shut down"}));
  done.clear();
  n.play_sound = n.clear_statistics = n.display_message = false;
  alerts::RunNotificationActions(firing, actions);
  EXPECT_EQ(done, (std::vector<std::string>{"run notify.exe --alert", "mail", "shut down"}));
}

// One from a file of another account (planted in a shared folder, say) runs
// nothing with the user's rights: no program or file, no mail (it would use the
// user's password), no shut-down.
TEST(AlertFiring, AnotherAccountsNotificationRunsOnlyWhatStaysInsideTheProgram) {
  AlertFiring firing;
  firing.alert = WatchingTwo();
  Notification& n = firing.notification;
  n.play_sound = n.run_program = n.clear_statistics = n.send_email = n.display_message =
      n.shut_down = true;
  n.untrusted = true;
  std::vector<std::string> done;
  alerts::NotificationActions actions;
  actions.play_sound = [&](const std::string&) { done.push_back("sound"); };
  actions.run_program = [&](const std::string&, const std::string&) { done.push_back("run"); };
  actions.clear_statistics = [&](const std::string& name) { done.push_back("clear " + name); };
  actions.send_email = [&](const AlertFiring&) { done.push_back("mail"); };
  actions.show_popup = [&](const AlertFiring&) { done.push_back("popup"); };
  actions.shut_down = [&]() { done.push_back("shut down"); };
  alerts::RunNotificationActions(firing, actions);
  EXPECT_EQ(done,
            (std::vector<std::string>{"sound", "clear Internet", "clear Renamed away", "popup"}));
}

TEST(AlertFiring, NotificationsAreRunInFullOnlyFromOwnersThisUserTrusts) {
  using platform::FileOwner;
  const std::vector<std::pair<FileOwner, bool>> owners = {
      {FileOwner::kRunningUser, true},   {FileOwner::kAdministrators, true},
      {FileOwner::kSystem, true},        {FileOwner::kNotKept, true},
      {FileOwner::kOtherAccount, false}, {FileOwner::kUnknown, false}};
  for (const auto& [owner, trusted] : owners)
    EXPECT_EQ(alerts::TrustsNotificationOwner(owner), trusted) << static_cast<int>(owner);
}

TEST(AlertFiring, EveryFiringRunsOnAThreadOfItsOwnEvenWithNoAction) {
  alerts::NotificationThreads threads;
  std::mutex mutex;
  int popups = 0;
  alerts::NotificationActions actions;
  actions.show_popup = [&](const AlertFiring&) {
    std::lock_guard<std::mutex> lock(mutex);
    ++popups;
  };
  for (int i = 0; i < 3; ++i) {
    auto firing = std::make_unique<AlertFiring>();
    firing->notification.display_message = i == 2;
    ASSERT_TRUE(threads.Start(std::move(firing), actions));
  }
  EXPECT_EQ(threads.Started(), 3);
  for (int wait = 0; wait < 500 && threads.Running() != 0; ++wait) platform::SleepMilliseconds(10);
  EXPECT_EQ(threads.Running(), 0) << "each thread ended";
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(popups, 1);
}

TEST(AlertFiring, TheMailBodyNamesAlertTimeDataAndEachFilter) {
  base::Strings().RegisterTables(0, app::ProgramTextTable(), nullptr);
  AlertFiring firing;
  firing.alert = WatchingTwo();
  firing.time = 1'700'000'000;
  firing.value = 3 * 1024 * 1024;
  const std::string body = alerts::ComposeAlertMailBody(firing, kPoint);
  EXPECT_EQ(body, "Alert:\tInternet quota\r\nTime:\t" + alerts::FormatFiringTime(firing.time) +
                      "\r\nData:\t3.0 MB\r\nFilters:\r\nInternet\r\nRenamed away\r\n");
  EXPECT_FALSE(alerts::FormatFiringTime(firing.time).empty());

  firing.notification.email_to = "ops@example.org";
  alerts::AlertMail mail = alerts::ComposeAlertMail(firing, "Flowtab Alert", kPoint);
  EXPECT_EQ(mail.from, "ops@example.org") << "no sender given: from the recipient";
  EXPECT_EQ(mail.to, "ops@example.org");
  EXPECT_EQ(mail.subject, "Flowtab Alert");
  EXPECT_EQ(mail.body, body);
  firing.notification.email_from = "flowtab@example.org";
  firing.notification.email_subject = "Quota";
  mail = alerts::ComposeAlertMail(firing, "Flowtab Alert", kPoint);
  EXPECT_EQ(mail.from, "flowtab@example.org");
  EXPECT_EQ(mail.subject, "Quota");
}

}  // namespace
