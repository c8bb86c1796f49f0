list(APPEND FLOWTAB_ENGINE_SOURCES
  ${FLOWTAB_MODULE_DIR}/details_log.cpp
  ${FLOWTAB_MODULE_DIR}/stopwatch.cpp
)
list(APPEND FLOWTAB_WIN32_SOURCES
  ${FLOWTAB_MODULE_DIR}/details_page.cpp
  ${FLOWTAB_MODULE_DIR}/stopwatch_page.cpp
)
