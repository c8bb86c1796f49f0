// Resource and control ids of the Stopwatch page of the main dialog, shared by
// its template (resources/stopwatch_page.rc) and its code; plain defines, which
// windres reads. The Filter list has the id of the Filter lists of the other
// pages.
#pragma once

#define IDD_STOPWATCH_PAGE 405

#define IDC_STOPWATCH_FILTER_LIST 1038
#define IDC_STOPWATCH_ELAPSED 4501
// "Start" or "Stop".
#define IDC_STOPWATCH_START 4502
#define IDC_STOPWATCH_RESET 4503
// Replaced by the list of values when the page is made.
#define IDC_STOPWATCH_VALUES 4504
#define IDC_STOPWATCH_UNITS 4505
