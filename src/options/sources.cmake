list(APPEND FLOWTAB_WIN32_SOURCES
  ${FLOWTAB_MODULE_DIR}/startup_shortcut.cpp
  ${FLOWTAB_MODULE_DIR}/service_entry.cpp
)
