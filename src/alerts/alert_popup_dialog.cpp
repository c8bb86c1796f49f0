/*
 * Fills and raises a modal pop-up for one alert firing. ShowAlertPopup builds the dialog around
 * the caller's firing and runs it. OnInit then puts the texts, time, value and watched Filter
 * names into the controls, sets the bold font and brings the window to the front.
 */
#include "alerts/alert_popup_dialog.h"

#include <string>

#include "alerts/alert_popup_ids.h"
#include "base/volume_format.h"
#include "framework/application.h"

namespace alerts {

bool AlertPopupDialog::OnInit() {
  framework::Application& app = framework::App();
  app.PrepareDialog(Handle(), false);
  // The template's placeholder always goes, for an empty text when there is none.
  ::SetDlgItemTextA(Handle(), IDC_ALERT_MESSAGE, firing_.notification.message_text.c_str());
  ::SetDlgItemTextA(Handle(), IDC_ALERT_NAME, firing_.alert.config.name.c_str());
  ::SetDlgItemTextA(Handle(), IDC_ALERT_TIME, FormatFiringTime(firing_.time).c_str());
  ::SetDlgItemTextA(Handle(), IDC_ALERT_DATA,
                    base::FormatVolume(firing_.value, base::kUnitAdaptive, true, false).c_str());
  for (const std::string& name : WatchedFilterNames(firing_.alert))
    ::SendDlgItemMessageA(Handle(), IDC_ALERT_FILTERS, LB_ADDSTRING, 0,
                          reinterpret_cast<LPARAM>(name.c_str()));
  // WM_SETFONT does not hand over ownership, so the font must outlast the dialog.
  const WPARAM bold = reinterpret_cast<WPARAM>(app.Graphics().BoldFont());
  for (int id :
       {IDC_ALERT_TITLE, IDC_ALERT_MESSAGE, IDC_ALERT_NAME, IDC_ALERT_TIME, IDC_ALERT_DATA})
    ::SendDlgItemMessageA(Handle(), id, WM_SETFONT, bold, TRUE);
  // An alert comes while the user works elsewhere: above every other program.
  ::ShowWindow(Handle(), SW_SHOWNORMAL);
  ::SetWindowPos(Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ::SetForegroundWindow(Handle());
  ::BringWindowToTop(Handle());
  return true;
}

void ShowAlertPopup(const AlertFiring& firing) {
  // The dialog keeps only a reference to firing; both stay valid because RunModal returns after
  // the window has closed.
  AlertPopupDialog popup(firing);
  popup.RunModal(framework::App().Instance(), MAKEINTRESOURCEA(IDD_ALERT_POPUP), nullptr);
}

}  // namespace alerts
