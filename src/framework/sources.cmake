list(APPEND FLOWTAB_ENGINE_SOURCES
  ${FLOWTAB_MODULE_DIR}/settings_store.cpp
  ${FLOWTAB_MODULE_DIR}/framework_records.cpp
  ${FLOWTAB_MODULE_DIR}/palette.cpp
  ${FLOWTAB_MODULE_DIR}/command_table.cpp
)
list(APPEND FLOWTAB_WIN32_SOURCES
  ${FLOWTAB_MODULE_DIR}/application.cpp
  ${FLOWTAB_MODULE_DIR}/message_loop.cpp
  ${FLOWTAB_MODULE_DIR}/command_images.cpp
  ${FLOWTAB_MODULE_DIR}/tray_icons.cpp
  ${FLOWTAB_MODULE_DIR}/framework_window.cpp
  ${FLOWTAB_MODULE_DIR}/window_menu.cpp
  ${FLOWTAB_MODULE_DIR}/window_object.cpp
  ${FLOWTAB_MODULE_DIR}/framework_images.cpp
  ${FLOWTAB_MODULE_DIR}/graphics_resources.cpp
  ${FLOWTAB_MODULE_DIR}/offscreen_surface.cpp
)
list(APPEND FLOWTAB_ENGINE_SOURCES ${FLOWTAB_MODULE_DIR}/list_rules.cpp ${FLOWTAB_MODULE_DIR}/menu_rules.cpp)
list(APPEND FLOWTAB_ENGINE_SOURCES
  ${FLOWTAB_MODULE_DIR}/dialog_rules.cpp
  ${FLOWTAB_MODULE_DIR}/message_box_layout.cpp
)
list(APPEND FLOWTAB_WIN32_SOURCES ${FLOWTAB_MODULE_DIR}/list_control.cpp)
list(APPEND FLOWTAB_WIN32_SOURCES
  ${FLOWTAB_MODULE_DIR}/dialog_helpers.cpp
  ${FLOWTAB_MODULE_DIR}/dialog_base.cpp
  ${FLOWTAB_MODULE_DIR}/dialog_template.cpp
  ${FLOWTAB_MODULE_DIR}/about_box.cpp
  ${FLOWTAB_MODULE_DIR}/message_box.cpp
  ${FLOWTAB_MODULE_DIR}/help_launcher.cpp
  ${FLOWTAB_MODULE_DIR}/popup_menu.cpp
)
list(APPEND FLOWTAB_ENGINE_SOURCES ${FLOWTAB_MODULE_DIR}/chrome_rules.cpp)
list(APPEND FLOWTAB_WIN32_SOURCES ${FLOWTAB_MODULE_DIR}/chrome_drawing.cpp)
