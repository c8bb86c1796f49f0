list(APPEND FLOWTAB_ENGINE_SOURCES
  ${FLOWTAB_MODULE_DIR}/graph_record.cpp
  ${FLOWTAB_MODULE_DIR}/graph_list.cpp
  ${FLOWTAB_MODULE_DIR}/graph_sampling.cpp
  ${FLOWTAB_MODULE_DIR}/graph_layout.cpp
  ${FLOWTAB_MODULE_DIR}/graph_picture.cpp
  ${FLOWTAB_MODULE_DIR}/graph_tray_image.cpp
)
list(APPEND FLOWTAB_WIN32_SOURCES
  ${FLOWTAB_MODULE_DIR}/graph_window.cpp
  ${FLOWTAB_MODULE_DIR}/graph_tray.cpp
)
