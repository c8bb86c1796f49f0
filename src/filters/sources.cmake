list(APPEND FLOWTAB_ENGINE_SOURCES
  ${FLOWTAB_MODULE_DIR}/published_pointer.cpp
  ${FLOWTAB_MODULE_DIR}/filter_matching.cpp
  ${FLOWTAB_MODULE_DIR}/engine_state.cpp
  ${FLOWTAB_MODULE_DIR}/snapshot_builder.cpp
  ${FLOWTAB_MODULE_DIR}/filter_record.cpp
  ${FLOWTAB_MODULE_DIR}/rule_text.cpp
)
list(APPEND FLOWTAB_WIN32_SOURCES
  ${FLOWTAB_MODULE_DIR}/filters_page.cpp
  ${FLOWTAB_MODULE_DIR}/rule_editor_dialog.cpp
  ${FLOWTAB_MODULE_DIR}/filter_name_dialog.cpp
  ${FLOWTAB_MODULE_DIR}/add_filters_dialog.cpp
)
