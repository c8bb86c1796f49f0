# The service's rules, portable so that they are tested natively; service_main.cpp,
# the Win32 side, is Service.exe's own (see the top CMakeLists.txt).
list(APPEND FLOWTAB_ENGINE_SOURCES
  ${FLOWTAB_MODULE_DIR}/session_supervisor.cpp
  ${FLOWTAB_MODULE_DIR}/application_value.cpp
)
