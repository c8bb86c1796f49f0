// Resource and control ids of the Statistics page of the main dialog, shared by
// its template (resources/statistics_page.rc) and its code; plain defines, which
// windres reads. The Filter list has the id of the Filter lists of the other
// pages.
#pragma once

#define IDD_STATISTICS_PAGE 403

#define IDC_STATISTICS_FILTER_LIST 1038
#define IDC_STATISTICS_PERIODS 4301
// Replaced by the table when the page is made.
#define IDC_STATISTICS_TABLE 4302
#define IDC_STATISTICS_TOTALS 4303
#define IDC_STATISTICS_REFRESH 4304
#define IDC_STATISTICS_RESET 4305
#define IDC_STATISTICS_EXPORT 4306
#define IDC_STATISTICS_IMPORT 4307
#define IDC_STATISTICS_UNITS 4308
// The table's list control (a framework command with its options).
#define IDC_STATISTICS_ROWS 2000
