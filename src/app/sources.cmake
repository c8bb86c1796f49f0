list(APPEND FLOWTAB_ENGINE_SOURCES
  ${FLOWTAB_MODULE_DIR}/options_record.cpp
  ${FLOWTAB_MODULE_DIR}/config_store.cpp
  ${FLOWTAB_MODULE_DIR}/program_texts.cpp
  ${FLOWTAB_MODULE_DIR}/save_warning.cpp
  ${FLOWTAB_MODULE_DIR}/refused_files.cpp
)
list(APPEND FLOWTAB_WIN32_SOURCES
  ${FLOWTAB_MODULE_DIR}/main_window.cpp
  ${FLOWTAB_MODULE_DIR}/alert_actions.cpp
  ${FLOWTAB_MODULE_DIR}/metrics_endpoint.cpp
  ${FLOWTAB_MODULE_DIR}/report_command.cpp
)
