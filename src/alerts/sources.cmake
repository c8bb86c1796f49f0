list(APPEND FLOWTAB_ENGINE_SOURCES
  ${FLOWTAB_MODULE_DIR}/alert_record.cpp
  ${FLOWTAB_MODULE_DIR}/notification_record.cpp
)
list(APPEND FLOWTAB_ENGINE_SOURCES
  ${FLOWTAB_MODULE_DIR}/alert_list.cpp
  ${FLOWTAB_MODULE_DIR}/alert_evaluation.cpp
  ${FLOWTAB_MODULE_DIR}/alert_firing.cpp
)
