// Resource and control ids of the Graphs page of the main dialog, shared by its
// template (resources/graphs_page.rc) and its code; plain defines, which windres
// reads. Group boxes carry ids, since the page greys them with their controls.
#pragma once

#define IDD_GRAPHS_PAGE 402

// "Graphs": the list of graphs and what acts on it.
#define IDC_GRAPHS_GROUP 1152
#define IDC_GRAPH_LIST 1157
#define IDC_GRAPH_ADD 1000
#define IDC_GRAPH_COPY 1001
#define IDC_GRAPH_DELETE 1002
#define IDC_GRAPH_RENAME 1008
#define IDC_GRAPH_ENABLED 1219
#define IDC_GRAPH_VISIBLE 1022

// "Show Activity of these Filters".
#define IDC_GRAPH_FILTERS_GROUP 1212
#define IDC_GRAPH_FILTER_LIST 1038
#define IDC_GRAPH_FILTER_ADD 1003
#define IDC_GRAPH_FILTER_REMOVE 1007
#define IDC_GRAPH_ACTIVITY_LABEL 1075
#define IDC_GRAPH_ACTIVITY 1042

// "Scale".
#define IDC_GRAPH_SCALE_GROUP 1104
#define IDC_GRAPH_SCALE 1036
#define IDC_GRAPH_CUSTOM_LABEL 1087
#define IDC_GRAPH_CUSTOM_SPEED 1023
#define IDC_GRAPH_CUSTOM_UNIT 1057
#define IDC_GRAPH_DISPLAY_UNITS_LABEL 1084
#define IDC_GRAPH_DISPLAY_UNITS 1049

// "Update Interval".
#define IDC_GRAPH_INTERVAL_GROUP 1111
#define IDC_GRAPH_INTERVAL 1213
#define IDC_GRAPH_INTERVAL_SECONDS 1092

// "Visual Style".
#define IDC_GRAPH_STYLE_GROUP 1118
#define IDC_GRAPH_STYLE_LABEL 1301
#define IDC_GRAPH_STYLE 1006

// "Automatically Show / Hide".
#define IDC_GRAPH_AUTO_GROUP 1155
#define IDC_GRAPH_AUTO_SHOW 1029
#define IDC_GRAPH_SHOW_PERCENT 1061
#define IDC_GRAPH_SHOW_DELAY_LABEL 1101
#define IDC_GRAPH_SHOW_DELAY 1217
#define IDC_GRAPH_SHOW_SECONDS 1114
#define IDC_GRAPH_AUTO_HIDE 1026
#define IDC_GRAPH_HIDE_PERCENT 1054
#define IDC_GRAPH_HIDE_DELAY_LABEL 1095
#define IDC_GRAPH_HIDE_DELAY 1215
#define IDC_GRAPH_HIDE_SECONDS 1098
