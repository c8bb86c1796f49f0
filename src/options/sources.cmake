list(APPEND FLOWTAB_WIN32_SOURCES
  ${FLOWTAB_MODULE_DIR}/options_dialog.cpp
  ${FLOWTAB_MODULE_DIR}/options_page.cpp
  ${FLOWTAB_MODULE_DIR}/add_interfaces_dialog.cpp
  ${FLOWTAB_MODULE_DIR}/add_tray_icon_dialog.cpp
  ${FLOWTAB_MODULE_DIR}/startup_shortcut.cpp
  ${FLOWTAB_MODULE_DIR}/service_entry.cpp
)
