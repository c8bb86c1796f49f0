// Resource and control ids of the Alerts page of the main dialog, shared by its
// template (resources/alerts_page.rc) and its code; plain defines, which windres
// reads. The list buttons, "Enabled" and the Filter list with its buttons have
// the ids those controls have on the Graphs page.
#pragma once

#define IDD_ALERTS_PAGE 407

#define IDC_ALERT_LIST 4700
#define IDC_ALERT_ADD 1000
#define IDC_ALERT_COPY 1001
#define IDC_ALERT_DELETE 1002
#define IDC_ALERT_RENAME 1008
#define IDC_ALERT_ENABLED 1219

// "Filters to Watch".
#define IDC_ALERT_FILTER_LIST 1038
#define IDC_ALERT_FILTER_ADD 1003
#define IDC_ALERT_FILTER_REMOVE 1007

// "Condition".
#define IDC_ALERT_DIRECTION 4701
#define IDC_ALERT_RESET 4702
#define IDC_ALERT_REACHES 4703
#define IDC_ALERT_REACH_AMOUNT 4704
#define IDC_ALERT_REACH_UNIT 4705
#define IDC_ALERT_REACH_TOTAL 4706
#define IDC_ALERT_REACH_DURING 4707
#define IDC_ALERT_REACH_PERIOD 4708
#define IDC_ALERT_VOLUME 4709
#define IDC_ALERT_VOLUME_RELATION 4710
#define IDC_ALERT_VOLUME_AMOUNT 4711
#define IDC_ALERT_VOLUME_UNIT 4712
#define IDC_ALERT_WINDOW_LENGTH 4713
#define IDC_ALERT_WINDOW_SPIN 4714
#define IDC_ALERT_WINDOW_UNIT 4715
#define IDC_ALERT_EACH_TIME 4716
#define IDC_ALERT_EACH_AMOUNT 4717
#define IDC_ALERT_EACH_UNIT 4718

// "Notification".
#define IDC_ALERT_NOTIFICATION 4719
