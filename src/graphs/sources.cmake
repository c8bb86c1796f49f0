list(APPEND FLOWTAB_ENGINE_SOURCES
  ${FLOWTAB_MODULE_DIR}/graph_record.cpp
  ${FLOWTAB_MODULE_DIR}/graph_list.cpp
  ${FLOWTAB_MODULE_DIR}/graph_sampling.cpp
  ${FLOWTAB_MODULE_DIR}/graph_layout.cpp
  ${FLOWTAB_MODULE_DIR}/graph_picture.cpp
  ${FLOWTAB_MODULE_DIR}/graph_tray_image.cpp
  ${FLOWTAB_MODULE_DIR}/graph_edit_rules.cpp
)
list(APPEND FLOWTAB_WIN32_SOURCES
  ${FLOWTAB_MODULE_DIR}/graph_window.cpp
  ${FLOWTAB_MODULE_DIR}/graph_painter.cpp
  ${FLOWTAB_MODULE_DIR}/graph_tray.cpp
  ${FLOWTAB_MODULE_DIR}/graphs_page.cpp
  ${FLOWTAB_MODULE_DIR}/graph_style_dialog.cpp
)
