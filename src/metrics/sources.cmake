list(APPEND FLOWTAB_ENGINE_SOURCES
  ${FLOWTAB_MODULE_DIR}/metrics_settings.cpp
  ${FLOWTAB_MODULE_DIR}/metrics_text.cpp
  ${FLOWTAB_MODULE_DIR}/metrics_http.cpp
  ${FLOWTAB_MODULE_DIR}/metrics_server.cpp
)
