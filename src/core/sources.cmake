list(APPEND FLOWTAB_ENGINE_SOURCES
  ${FLOWTAB_MODULE_DIR}/local_time.cpp
  ${FLOWTAB_MODULE_DIR}/program_texts.cpp
  ${FLOWTAB_MODULE_DIR}/volume_format.cpp
)
