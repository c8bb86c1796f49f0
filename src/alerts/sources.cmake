list(APPEND FLOWTAB_ENGINE_SOURCES
  ${FLOWTAB_MODULE_DIR}/alert_record.cpp
  ${FLOWTAB_MODULE_DIR}/notification_record.cpp
  ${FLOWTAB_MODULE_DIR}/smtp_password.cpp
  ${FLOWTAB_MODULE_DIR}/notification_trust.cpp
  ${FLOWTAB_MODULE_DIR}/alert_editing.cpp
)
list(APPEND FLOWTAB_ENGINE_SOURCES
  ${FLOWTAB_MODULE_DIR}/alert_list.cpp
  ${FLOWTAB_MODULE_DIR}/alert_evaluation.cpp
  ${FLOWTAB_MODULE_DIR}/alert_firing.cpp
)
list(APPEND FLOWTAB_WIN32_SOURCES
  ${FLOWTAB_MODULE_DIR}/alert_popup_dialog.cpp
  ${FLOWTAB_MODULE_DIR}/alerts_page.cpp
  ${FLOWTAB_MODULE_DIR}/notifications_page.cpp
  ${FLOWTAB_MODULE_DIR}/email_settings_dialog.cpp
)
