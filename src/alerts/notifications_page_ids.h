// Resource and control ids of the Notifications page of the main dialog, shared
// by its template (resources/notifications_page.rc) and its code; plain defines,
// which windres reads. The list buttons and "Enabled" have the ids those
// controls have on the Graphs page.
#pragma once

#define IDD_NOTIFICATIONS_PAGE 408

#define IDC_NOTIFICATION_LIST 4800
#define IDC_NOTIFICATION_ADD 1000
#define IDC_NOTIFICATION_COPY 1001
#define IDC_NOTIFICATION_DELETE 1002
#define IDC_NOTIFICATION_ENABLED 1219

#define IDC_NOTIFY_PLAY_SOUND 4801
#define IDC_NOTIFY_SOUND_FILE 4802
#define IDC_NOTIFY_SOUND_TEST 4803
#define IDC_NOTIFY_SOUND_BROWSE 4804

#define IDC_NOTIFY_RUN_PROGRAM 4805
#define IDC_NOTIFY_PROGRAM_PATH 4806
#define IDC_NOTIFY_PROGRAM_PARAMETERS 4807
#define IDC_NOTIFY_PROGRAM_TEST 4808
#define IDC_NOTIFY_PROGRAM_BROWSE 4809

#define IDC_NOTIFY_DISPLAY_MESSAGE 4810
#define IDC_NOTIFY_MESSAGE_TEXT 4811
#define IDC_NOTIFY_MESSAGE_TEST 4812

#define IDC_NOTIFY_SEND_EMAIL 4813
#define IDC_NOTIFY_EMAIL_TEST 4814
#define IDC_NOTIFY_EMAIL_ADVANCED 4815
#define IDC_NOTIFY_EMAIL_TO 4816
#define IDC_NOTIFY_SMTP_SERVER 4817

#define IDC_NOTIFY_CLEAR_STATISTICS 4818
#define IDC_NOTIFY_SHUT_DOWN 4819
