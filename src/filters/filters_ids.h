// Resource and control ids of the Filters page and its dialogs, shared by their
// templates (resources/filters.rc) and their code; plain defines, which windres
// reads. Ids repeat between dialogs where the dialogs' controls mean the same.
#pragma once

#define IDD_FILTERS_PAGE 401
#define IDD_ADDRESS_RULE 301
#define IDD_PROTOCOL_RULE 302
#define IDD_PORT_RULE 303
#define IDD_ADD_FILTERS 304
#define IDD_FILTER_NAME 306
#define IDD_PORT_SIMPLE 312
#define IDD_PORT_ADVANCED 313

// Every editor's "Help" button.
#define IDC_RULE_HELP 9

// The Filters page.
#define IDC_FILTER_LIST 1038
#define IDC_FILTER_ADD 1000
#define IDC_FILTER_COPY 1001
#define IDC_FILTER_DELETE 1002
#define IDC_FILTER_RENAME 1008
#define IDC_FILTER_ENABLED 1219
#define IDC_RULE_TABS 1169
#define IDC_INCLUDE_LABEL 4010
#define IDC_INCLUDE_LIST 1166
#define IDC_INCLUDE_ADD 1004
#define IDC_INCLUDE_REMOVE 1009
#define IDC_EXCLUDE_LABEL 4011
#define IDC_EXCLUDE_LIST 1168
#define IDC_EXCLUDE_ADD 1011
#define IDC_EXCLUDE_REMOVE 1013
#define IDC_DAY_SUNDAY 1232
#define IDC_DAY_MONDAY 1221
#define IDC_DAY_TUESDAY 1226
#define IDC_DAY_WEDNESDAY 1228
#define IDC_DAY_THURSDAY 1229
#define IDC_DAY_FRIDAY 1230
#define IDC_DAY_SATURDAY 1231
#define IDC_ACTIVE_FROM 1224
#define IDC_ACTIVE_TO 1233
#define IDC_TIME_MODE 1297
#define IDC_DAY_START 1039
#define IDC_WEEK_START 1020
#define IDC_MONTH_START 1035
#define IDC_YEAR_START 1021

// The address editor.
#define IDC_ADDRESS_ALL 1079
#define IDC_ADDRESS_THIS 1089
#define IDC_ADDRESS_LOCAL 1100
#define IDC_ADDRESS_RANGE 1094
#define IDC_RANGE_FIRST 1086
#define IDC_RANGE_LAST 1097
#define IDC_ADDRESS_HOST 1081
#define IDC_HOST_TEXT 1083
#define IDC_ADDRESS_MAC 1105
#define IDC_MAC_1 1216
#define IDC_MAC_2 1218
#define IDC_MAC_3 1220
#define IDC_MAC_4 1223
#define IDC_MAC_5 1225
#define IDC_MAC_6 1227

// The protocol editor.
#define IDC_PROTOCOL_ALL 1113
#define IDC_PROTOCOL_THIS 1116
#define IDC_PROTOCOL_CHOICE 1107
#define IDC_PROTOCOL_RANGE 1172
#define IDC_PROTOCOL_FIRST 1174
#define IDC_PROTOCOL_LAST 1176

// The port editor, its tabs, and the controls of its two pages: the Simple port
// and the Advanced source port share one set of ids.
#define IDC_PORT_TABS 1202
#define IDC_PORT_ANY 1204
#define IDC_PORT_THIS 1205
#define IDC_PORT_CHOICE 1206
#define IDC_PORT_RANGE 1208
#define IDC_PORT_FIRST 1209
#define IDC_PORT_LAST 1211
#define IDC_DEST_PORT_ANY 1103
#define IDC_DEST_PORT_THIS 1167
#define IDC_DEST_PORT_CHOICE 1110
#define IDC_DEST_PORT_RANGE 1173
#define IDC_DEST_PORT_FIRST 1175
#define IDC_DEST_PORT_LAST 1177

// The name dialog.
#define IDC_NAME_TEXT 1015

// The "Add Filters" picker uses IDC_FILTER_LIST for its list.
