list(APPEND FLOWTAB_ENGINE_SOURCES
  ${FLOWTAB_MODULE_DIR}/crc32.cpp
  ${FLOWTAB_MODULE_DIR}/ipv6_text.cpp
  ${FLOWTAB_MODULE_DIR}/raw_file.cpp
  ${FLOWTAB_MODULE_DIR}/os_bits.cpp
  ${FLOWTAB_MODULE_DIR}/thread_wait.cpp
  ${FLOWTAB_MODULE_DIR}/string_table.cpp
  ${FLOWTAB_MODULE_DIR}/framework_texts.cpp
  ${FLOWTAB_MODULE_DIR}/local_time.cpp
  ${FLOWTAB_MODULE_DIR}/record_name.cpp
  ${FLOWTAB_MODULE_DIR}/record_order.cpp
  ${FLOWTAB_MODULE_DIR}/program_arguments.cpp
  ${FLOWTAB_MODULE_DIR}/volume_format.cpp
  ${FLOWTAB_MODULE_DIR}/protected_text.cpp
)
