// The Alerts page of the main dialog: the list of the edited alerts with Add,
// Copy and Delete, and the selected alert's watched Filters, condition and
// notification. It works on the main dialog's working copy only.
#pragma once

#include <windows.h>

#include "alerts/alert_record.h"
#include "alerts/notification_record.h"
#include "base/growable_array.h"
#include "filters/filter_record.h"
#include "framework/dialog_base.h"

namespace alerts {

class AlertsPage : public framework::DialogPage {
 public:
  // The notifications and Filters are those of the same working copy: the
  // notification combo and the Filter picker offer them.
  AlertsPage(base::GrowableArray<Alert>& edited,
             const base::GrowableArray<Notification>& notifications,
             const base::GrowableArray<filters::Filter>& filters)
      : edited_(edited), notifications_(notifications), filters_(filters) {}

  // Reads the controls into the selected alert; always succeeds.
  bool Store() override;
  // The selected alert's index in the edited list, -1 for none.
  int SelectedAlert() const { return selected_; }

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
  void FillNotificationCombo();
  void SetConditionKind(int kind);
  // Refuses a typed amount the alert cannot use, saying what may be typed.
  void CheckTypedAmount(int id);
  // The same for the window length, which the up-down control cannot stop being
  // typed beyond its range.
  void CheckTypedWindowLength();
  void ShowWindowLength(int length);
  void AddOrCopy(bool copy);
  void DeleteSelected();
  void RenameSelected();
  void AddWatchedFilters();
  void RemoveWatchedFilters();

  base::GrowableArray<Alert>& edited_;
  const base::GrowableArray<Notification>& notifications_;
  const base::GrowableArray<filters::Filter>& filters_;
  int selected_ = -1;
  bool showing_ = false;  // while ShowSelected fills the controls
  bool checking_amount_ = false;
};

}  // namespace alerts
