// "Advanced SMTP Server Options": a notification's e-mail subject, sender and the
// server's login. The stored password is never put into the dialog: a password
// edit left untouched keeps the password as it is stored.
#pragma once

#include <windows.h>

#include "alerts/notification_record.h"
#include "framework/dialog_base.h"

namespace alerts {

class EmailSettingsDialog : public framework::DialogBase {
 public:
  explicit EmailSettingsDialog(Notification& notification) : notification_(notification) {}
  // IDOK with the fields stored, IDCANCEL with the notification unchanged, -1
  // when the dialog could not be made.
  INT_PTR Run(HWND owner);

 protected:
  bool OnInit() override;
  bool OnCommand(int id, int code, HWND control) override;

 private:
  void UpdateEnabling();
  bool StoreFields();

  Notification& notification_;
};

}  // namespace alerts
