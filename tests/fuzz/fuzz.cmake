# Fuzz targets (libFuzzer). They need clang and an engine built for them, as the
# native-fuzz preset configures it (FLOWTAB_SANITIZE with fuzzer-no-link); in any
# other tree this adds nothing. Each target is a test that runs for a bounded time
# on a seed corpus the test writes afresh.
if(NOT WIN32 AND CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND FLOWTAB_SANITIZE MATCHES "fuzzer")
  set(FLOWTAB_FUZZ_SECONDS 20 CACHE STRING "Seconds each fuzz test runs")
  # The libFuzzer runtime comes with the installed clang's runtime package.
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.fuzzer-x86_64.a
                  OUTPUT_VARIABLE fuzzer_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${fuzzer_runtime}" OR NOT EXISTS "${fuzzer_runtime}")
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} has no libFuzzer runtime "
                        "(Debian package libclang-rt-dev)")
  endif()

  add_executable(statistics_import_fuzz ${CMAKE_CURRENT_LIST_DIR}/statistics_import_fuzz.cpp)
  target_link_libraries(statistics_import_fuzz PRIVATE flowtab_engine)
  target_compile_options(statistics_import_fuzz PRIVATE -fsanitize=fuzzer)
  target_link_options(statistics_import_fuzz PRIVATE -fsanitize=fuzzer)
  add_test(NAME statistics_import_fuzz
           COMMAND ${CMAKE_COMMAND} -DFUZZER=$<TARGET_FILE:statistics_import_fuzz>
                   -DWORK=${CMAKE_CURRENT_BINARY_DIR}/statistics_import_fuzz_run
                   -DSECONDS=${FLOWTAB_FUZZ_SECONDS}
                   -P ${CMAKE_CURRENT_LIST_DIR}/statistics_import_fuzz.cmake)
  math(EXPR fuzz_timeout "${FLOWTAB_FUZZ_SECONDS} + 120")
  set_tests_properties(statistics_import_fuzz PROPERTIES TIMEOUT ${fuzz_timeout} LABELS fuzz)
endif()
