list(APPEND FLOWTAB_ENGINE_SOURCES
  ${FLOWTAB_MODULE_DIR}/packet_decode.cpp
)
list(APPEND FLOWTAB_ENGINE_SOURCES
  ${FLOWTAB_MODULE_DIR}/network_driver.cpp
  ${FLOWTAB_MODULE_DIR}/link_frame.cpp
  ${FLOWTAB_MODULE_DIR}/replay_driver.cpp
  ${FLOWTAB_MODULE_DIR}/pcap_driver.cpp
  ${FLOWTAB_MODULE_DIR}/interface_list.cpp
  ${FLOWTAB_MODULE_DIR}/interface_titles.cpp
  ${FLOWTAB_MODULE_DIR}/capture_thread.cpp
)
# Backends and system look-ups that only Windows has; they link into the engine so
# that the capture threads and the tests see them.
if(WIN32)
  list(APPEND FLOWTAB_ENGINE_SOURCES
    ${FLOWTAB_MODULE_DIR}/device_driver_win32.cpp
    ${FLOWTAB_MODULE_DIR}/adapter_info_win32.cpp
    ${FLOWTAB_MODULE_DIR}/interface_titles_win32.cpp
  )
endif()
