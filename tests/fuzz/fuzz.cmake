# Fuzz targets (libFuzzer). They need clang and an engine built for them, as the
# native-fuzz preset configures it (FLOWTAB_SANITIZE with fuzzer-no-link); in any
# other tree this adds nothing. Each target is a test that runs for a bounded time
# (FLOWTAB_FUZZ_SECONDS) on its corpus, kept in the build tree so that longer runs
# grow it, and on its seeds (run_fuzz.cmake). The fuzz_targets target builds them
# all.
if(NOT WIN32 AND CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND FLOWTAB_SANITIZE MATCHES "fuzzer")
  # Every target at once takes about a minute on a machine with a core for each.
  set(FLOWTAB_FUZZ_SECONDS 55 CACHE STRING "Seconds each fuzz test runs")
  # libFuzzer's random seed; 0 lets it choose one each run (make fuzz), make test
  # fixes one so that a fresh clone's runs try the same inputs first.
  set(FLOWTAB_FUZZ_SEED 0 CACHE STRING "libFuzzer's -seed for the fuzz tests (0: random)")
  # The libFuzzer runtime comes with the installed clang's runtime package.
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.fuzzer-x86_64.a
                  OUTPUT_VARIABLE fuzzer_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${fuzzer_runtime}" OR NOT EXISTS "${fuzzer_runtime}")
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} has no libFuzzer runtime "
                        "(Debian package libclang-rt-dev)")
  endif()

  # Binary seeds made from the codecs: valid images of every record, cut short
  # and with the special cases.
  add_executable(fuzz_seeds ${CMAKE_CURRENT_LIST_DIR}/fuzz_seeds.cpp)
  target_link_libraries(fuzz_seeds PRIVATE flowtab_engine)
  add_custom_target(fuzz_targets)

  # flowtab_add_fuzz(name MAX_LEN bytes [BINARY_SEEDS]): tests/fuzz/<name>.cpp,
  # committed seeds in tests/fuzz/corpus/<name>/.
  function(flowtab_add_fuzz name)
    cmake_parse_arguments(FUZZ "BINARY_SEEDS" "MAX_LEN" "" ${ARGN})
    add_executable(${name} ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp)
    target_link_libraries(${name} PRIVATE flowtab_engine)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(fuzz_targets ${name})
    set(seed_writer "")
    if(FUZZ_BINARY_SEEDS)
      set(seed_writer $<TARGET_FILE:fuzz_seeds>)
      add_dependencies(fuzz_targets fuzz_seeds)
    endif()
    add_test(NAME ${name}
             COMMAND ${CMAKE_COMMAND} -DFUZZER=$<TARGET_FILE:${name}> -DNAME=${name}
                     -DWORK=${CMAKE_CURRENT_BINARY_DIR}/fuzz/${name}
                     -DSEEDS=${CMAKE_CURRENT_LIST_DIR}/corpus/${name}
                     -DSEED_WRITER=${seed_writer} -DSECONDS=${FLOWTAB_FUZZ_SECONDS}
                     -DRANDOM_SEED=${FLOWTAB_FUZZ_SEED}
                     -DMAX_LEN=${FUZZ_MAX_LEN} -P ${CMAKE_CURRENT_LIST_DIR}/run_fuzz.cmake)
    math(EXPR fuzz_timeout "${FLOWTAB_FUZZ_SECONDS} + 120")
    set_tests_properties(${name} PROPERTIES TIMEOUT ${fuzz_timeout} LABELS fuzz)
  endfunction()

  flowtab_add_fuzz(statistics_import_fuzz MAX_LEN 4096)
  flowtab_add_fuzz(config_records_fuzz MAX_LEN 70000 BINARY_SEEDS)
  flowtab_add_fuzz(settings_files_fuzz MAX_LEN 1024 BINARY_SEEDS)
  flowtab_add_fuzz(statistics_file_fuzz MAX_LEN 8192 BINARY_SEEDS)
  flowtab_add_fuzz(packet_decode_fuzz MAX_LEN 2048 BINARY_SEEDS)
  flowtab_add_fuzz(pcap_replay_fuzz MAX_LEN 16384 BINARY_SEEDS)
  flowtab_add_fuzz(smtp_reply_fuzz MAX_LEN 4096)
  flowtab_add_fuzz(installation_record_fuzz MAX_LEN 1024 BINARY_SEEDS)
  flowtab_add_fuzz(smtp_password_fuzz MAX_LEN 300 BINARY_SEEDS)
  flowtab_add_fuzz(tls_record_fuzz MAX_LEN 20000 BINARY_SEEDS)
  flowtab_add_fuzz(command_line_fuzz MAX_LEN 1024)
  flowtab_add_fuzz(host_answer_fuzz MAX_LEN 2048)
  flowtab_add_fuzz(service_application_fuzz MAX_LEN 2048)
  flowtab_add_fuzz(metrics_request_fuzz MAX_LEN 9000)
endif()
