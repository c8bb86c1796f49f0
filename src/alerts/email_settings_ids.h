// Resource and control ids of the advanced e-mail settings dialog, shared by its
// template (resources/email_settings_dialog.rc) and its code; plain defines,
// which windres reads.
#pragma once

#define IDD_EMAIL_SETTINGS 309

#define IDC_EMAIL_SUBJECT 3901
#define IDC_EMAIL_FROM 3902
#define IDC_SMTP_AUTHENTICATION 3903
#define IDC_SMTP_LOGIN_LABEL 3904
#define IDC_SMTP_LOGIN 3905
#define IDC_SMTP_PASSWORD_LABEL 3906
#define IDC_SMTP_PASSWORD 3907
#define IDC_EMAIL_HELP 3908
