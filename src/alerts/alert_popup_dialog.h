// The "Flowtab Alert" pop-up: the notification's message and the firing's
// details, shown above other programs until OK or Escape closes it.
#pragma once

#include <windows.h>

#include "alerts/alert_firing.h"
#include "framework/dialog_base.h"

namespace alerts {

class AlertPopupDialog : public framework::DialogBase {
 public:
  explicit AlertPopupDialog(const AlertFiring& firing) : firing_(firing) {}

 protected:
  bool OnInit() override;

 private:
  const AlertFiring& firing_;
};

// Shows the pop-up for the firing without an owner; returns once it is closed.
void ShowAlertPopup(const AlertFiring& firing);

}  // namespace alerts
