// Resource and control ids of the alert pop-up, shared by its template
// (resources/alert_popup.rc) and its code; plain defines, which windres reads.
#pragma once

#define IDD_ALERT_POPUP 308
#define IDI_ALERT_POPUP 113
#define IDC_ALERT_TITLE 3080
#define IDC_ALERT_MESSAGE 3081
#define IDC_ALERT_NAME 3082
#define IDC_ALERT_TIME 3083
#define IDC_ALERT_DATA 3084
#define IDC_ALERT_FILTERS 3085
#define IDC_ALERT_ICON_LEFT 3086
#define IDC_ALERT_ICON_RIGHT 3087
