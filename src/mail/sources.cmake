list(APPEND FLOWTAB_ENGINE_SOURCES
  ${FLOWTAB_MODULE_DIR}/mail_delivery.cpp
  ${FLOWTAB_MODULE_DIR}/mail_message.cpp
  ${FLOWTAB_MODULE_DIR}/smtp_connection.cpp
)
