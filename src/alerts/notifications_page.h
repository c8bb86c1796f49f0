// The Notifications page of the main dialog: the list of the edited
// notifications with Add, Copy and Delete, the selected one's actions, and a
// "Test" for each action that runs it at once with what the page shows. It works
// on the main dialog's working copy only.
#pragma once

#include <windows.h>

#include "alerts/alert_firing.h"
#include "alerts/notification_record.h"
#include "app/alert_actions.h"
#include "base/growable_array.h"
#include "framework/dialog_base.h"

namespace alerts {

// Posted by the e-mail test's thread to the page when the mail is done.
inline constexpr UINT kMsgMailTestDone = 0x8040;

class NotificationsPage : public framework::DialogPage {
 public:
  // actions: how the tests play a sound, open a program and show the pop-up
  // (the program's own, or a test's stand-ins). The e-mail test always sends,
  // on a thread of its own within mail_limits; the page shows "Sending..." on its
  // button meanwhile and the outcome's box when it is done.
  NotificationsPage(base::GrowableArray<Notification>& edited, NotificationActions actions,
                    mail::MailLimits mail_limits = {})
      : edited_(edited), actions_(std::move(actions)), mail_limits_(mail_limits) {}

  // Reads the controls into the selected notification; always succeeds.
  bool Store() override;
  int SelectedNotification() const { return selected_; }
  bool MailTestRunning() const { return mail_test_.Running(); }

 protected:
  bool OnInit() override;
  void Load() override;
  bool OnCommand(int id, int code, HWND control) override;
  bool OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT& result) override;

 private:
  bool HasSelection() const { return selected_ >= 0 && selected_ < edited_.Count(); }
  void StoreSelected();
  void RebuildList();
  void SelectionChanged();
  void ShowSelected();
  void UpdateEnabling();
  void AddOrCopy(bool copy);
  void DeleteSelected();
  // The selected notification under a new name; the alerts that use it follow.
  void RenameSelected();
  void BrowseSound();
  void BrowseProgram();
  // The firing the tests run: this notification with an all-zero alert.
  AlertFiring TestFiring() const;
  void StartMailTest();
  void MailTestDone();

  base::GrowableArray<Notification>& edited_;
  NotificationActions actions_;
  Notification template_;
  int selected_ = -1;
  int program_edit_ = 0;  // the program edit that last had the focus (0: the path)
  bool showing_ = false;
  mail::MailLimits mail_limits_;
  app::MailTestRun mail_test_;
  std::string test_caption_;  // the e-mail Test button's own text, while it shows another
};

}  // namespace alerts
