if(WIN32)
  list(APPEND FLOWTAB_ENGINE_SOURCES ${FLOWTAB_MODULE_DIR}/win32/platform_win32.cpp
                                     ${FLOWTAB_MODULE_DIR}/win32/calendar_win32.cpp
                                     ${FLOWTAB_MODULE_DIR}/win32/tls_client_win32.cpp)
else()
  list(APPEND FLOWTAB_ENGINE_SOURCES ${FLOWTAB_MODULE_DIR}/posix/platform_posix.cpp
                                     ${FLOWTAB_MODULE_DIR}/posix/tls_client_posix.cpp)
endif()
list(APPEND FLOWTAB_ENGINE_SOURCES ${FLOWTAB_MODULE_DIR}/thread_exit_key.cpp
                                   ${FLOWTAB_MODULE_DIR}/address_lookup6.cpp)
