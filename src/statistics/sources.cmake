list(APPEND FLOWTAB_ENGINE_SOURCES
  ${FLOWTAB_MODULE_DIR}/calendar.cpp
  ${FLOWTAB_MODULE_DIR}/statistics_file.cpp
)
list(APPEND FLOWTAB_ENGINE_SOURCES
  ${FLOWTAB_MODULE_DIR}/period_table.cpp
  ${FLOWTAB_MODULE_DIR}/statistics_csv.cpp
  ${FLOWTAB_MODULE_DIR}/statistics_page_rules.cpp
)
list(APPEND FLOWTAB_WIN32_SOURCES
  ${FLOWTAB_MODULE_DIR}/statistics_page.cpp
)
list(APPEND FLOWTAB_ENGINE_SOURCES
  ${FLOWTAB_MODULE_DIR}/statistics_report.cpp
)
