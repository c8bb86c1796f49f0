list(APPEND FLOWTAB_ENGINE_SOURCES
  ${FLOWTAB_MODULE_DIR}/epoch_guard.cpp
  ${FLOWTAB_MODULE_DIR}/filter_matching.cpp
  ${FLOWTAB_MODULE_DIR}/filter_record.cpp
)
