# End-to-end tests: the installed product under Wine, each test on its own Xvfb
# display with its own copy of one template prefix (made once per ctest run by
# e2e_template). CTest builds nothing: `make test` builds the installer first;
# without it e2e_template fails and says so.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(FLOWTAB_E2E_DIR ${CMAKE_CURRENT_LIST_DIR})
set(flowtab_e2e_env
    FLOWTAB_SETUP=${CMAKE_BINARY_DIR}/FlowtabSetup.exe
    FLOWTAB_EXE=$<TARGET_FILE:Flowtab>
    FLOWTAB_TEST_BUILD_EXE=$<TARGET_FILE:flowtab_test_build>
    FLOWTAB_SERVICE_EXE=$<TARGET_FILE:Service>
    FLOWTAB_CTL=$<TARGET_FILE:flowtab_ctl>
    FLOWTAB_TOOLS=${CMAKE_SOURCE_DIR}/tools
    FLOWTAB_E2E_ROOT=${CMAKE_BINARY_DIR}/e2e
    FLOWTAB_SCREENS=${CMAKE_SOURCE_DIR}/build/screens
    PYTHONDONTWRITEBYTECODE=1)

add_test(NAME e2e_template COMMAND ${Python3_EXECUTABLE} ${FLOWTAB_E2E_DIR}/make_template.py)
set_tests_properties(e2e_template PROPERTIES FIXTURES_SETUP flowtab_template TIMEOUT 300
                     ENVIRONMENT "${flowtab_e2e_env}")

# Each script ends itself (and its display and wineserver) within 240 s, a bound
# for a busy two-core machine that a passing test is far from; one that
# cannot run here (live capture without the rights) exits 77, counted as skipped.
foreach(name start second_start foreign_messages device_names data_folder_lock quit quit_confirm
             no_record installer resources replay replay_paced replay_after_live
             live_capture live_ipv6 netns_ipv6 statistics statistics_page tray_menu graphs alerts
             options_dialog main_dialog_keys
             graphs_page details_log alerts_pages help help_dialogs install_modes
             uninstall_guard setup_pages clock_set_back disk_full mail_test metrics
             metrics_load report pages_identity)
  add_test(NAME e2e_${name} COMMAND ${Python3_EXECUTABLE} ${FLOWTAB_E2E_DIR}/test_${name}.py)
  set_tests_properties(e2e_${name} PROPERTIES FIXTURES_REQUIRED flowtab_template TIMEOUT 300
                       ENVIRONMENT "${flowtab_e2e_env}" LABELS e2e SKIP_RETURN_CODE 77)
endforeach()

# The service test starts, kills and stops Flowtab several times through Wine's
# service manager, which takes longer than the others.
add_test(NAME e2e_service COMMAND ${Python3_EXECUTABLE} ${FLOWTAB_E2E_DIR}/test_service.py)
set_tests_properties(e2e_service PROPERTIES FIXTURES_REQUIRED flowtab_template TIMEOUT 300
                     ENVIRONMENT "${flowtab_e2e_env}" LABELS e2e SKIP_RETURN_CODE 77)

# Uninstalling after "Start with Windows" and the service entry restarts the Wine
# session once and installs twice.
add_test(NAME e2e_uninstall COMMAND ${Python3_EXECUTABLE} ${FLOWTAB_E2E_DIR}/test_uninstall.py)
set_tests_properties(e2e_uninstall PROPERTIES FIXTURES_REQUIRED flowtab_template TIMEOUT 300
                     ENVIRONMENT "${flowtab_e2e_env}" LABELS e2e SKIP_RETURN_CODE 77)

# The mail test serves mail with aiosmtpd, which the system's Python has
# (Debian's python3-aiosmtpd), another one on PATH may not.
find_program(FLOWTAB_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
add_test(NAME e2e_alert_mail COMMAND ${FLOWTAB_SYSTEM_PYTHON} ${FLOWTAB_E2E_DIR}/test_alert_mail.py)
set_tests_properties(e2e_alert_mail PROPERTIES FIXTURES_REQUIRED flowtab_template TIMEOUT 300
                     ENVIRONMENT "${flowtab_e2e_env}" LABELS e2e SKIP_RETURN_CODE 77)

# The crash test: 200 SIGKILLs of Flowtab.exe in four prefixes side by side, each
# followed by a check of every file; it ends itself within 390 s. Its four
# programs under Wine are a full load for a two-core machine by themselves
# (beside three other Wine tests on two busy cores a start once showed no window
# in 20 s), and its 200 kills must fit its deadline, so it runs alone.
add_test(NAME e2e_crash_safety COMMAND ${Python3_EXECUTABLE} ${FLOWTAB_E2E_DIR}/test_crash_safety.py)
set_tests_properties(e2e_crash_safety PROPERTIES FIXTURES_REQUIRED flowtab_template TIMEOUT 450
                     RUN_SERIAL TRUE
                     ENVIRONMENT "${flowtab_e2e_env}" LABELS e2e SKIP_RETURN_CODE 77)
