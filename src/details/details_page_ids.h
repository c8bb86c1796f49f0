// Resource and control ids of the Details page of the main dialog, shared by its
// template (resources/details_page.rc) and its code; plain defines, which windres
// reads. The Filter list has the id of the Filter lists of the other pages.
#pragma once

#define IDD_DETAILS_PAGE 404

#define IDC_DETAILS_FILTER_LIST 1038
#define IDC_DETAILS_SHOW_IN_WINDOW 4401
#define IDC_DETAILS_LOG_TO_FILE 4402
#define IDC_DETAILS_SELECT_FILE 4403
#define IDC_DETAILS_RESOLVE 4404
// "Start" or "Stop".
#define IDC_DETAILS_START 4405
#define IDC_DETAILS_CLEAR 4406
// Painted by the page; takes the place of "Clear" while recording.
#define IDC_DETAILS_INDICATOR 4407
#define IDC_DETAILS_LINES 4408
// Lines dropped, or why the log file stopped.
#define IDC_DETAILS_STATUS 4409
#define IDC_DETAILS_LOG_PATH 4410
