list(APPEND FLOWTAB_ENGINE_SOURCES
  ${FLOWTAB_MODULE_DIR}/local_time.cpp
  ${FLOWTAB_MODULE_DIR}/options_record.cpp
  ${FLOWTAB_MODULE_DIR}/config_store.cpp
  ${FLOWTAB_MODULE_DIR}/program_texts.cpp
  ${FLOWTAB_MODULE_DIR}/volume_format.cpp
)
list(APPEND FLOWTAB_WIN32_SOURCES
  ${FLOWTAB_MODULE_DIR}/main_window.cpp
)
list(APPEND FLOWTAB_ENGINE_SOURCES
  ${FLOWTAB_MODULE_DIR}/record_name.cpp
)
