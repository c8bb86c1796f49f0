list(APPEND FLOWTAB_ENGINE_SOURCES
  ${FLOWTAB_MODULE_DIR}/calendar.cpp
  ${FLOWTAB_MODULE_DIR}/statistics_file.cpp
)
list(APPEND FLOWTAB_ENGINE_SOURCES
  ${FLOWTAB_MODULE_DIR}/period_table.cpp
  ${FLOWTAB_MODULE_DIR}/statistics_csv.cpp
)
