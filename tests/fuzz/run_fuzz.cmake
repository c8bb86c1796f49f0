# Runs one fuzz target for SECONDS. The corpus it grows is kept in WORK between
# runs; the seeds are read afresh each time: the committed ones of the target's
# folder in SEEDS and, where the target has binary ones, those fuzz_seeds makes
# from the codecs. The fuzzer's output goes to WORK/fuzz.log; a crash or hang
# leaves its input in WORK/artifacts.
file(REMOVE_RECURSE ${WORK}/seeds ${WORK}/artifacts)
file(MAKE_DIRECTORY ${WORK}/corpus ${WORK}/seeds ${WORK}/artifacts)
if(IS_DIRECTORY ${SEEDS})
  file(GLOB seed_files ${SEEDS}/*)
  if(seed_files)
    file(COPY ${seed_files} DESTINATION ${WORK}/seeds)
  endif()
endif()
if(SEED_WRITER)
  execute_process(COMMAND ${SEED_WRITER} ${NAME} ${WORK}/seeds RESULT_VARIABLE written)
  if(NOT written EQUAL 0)
    message(FATAL_ERROR "fuzz_seeds could not write the seeds of ${NAME} (${written})")
  endif()
endif()

# Targets that write files do so in a scratch directory in memory where there is
# one; it is cleared here when the run ends, also after a crash.
string(MD5 scratch_id "${WORK}")
if(IS_DIRECTORY /dev/shm)
  set(scratch /dev/shm/flowtab-fuzz-${scratch_id})
else()
  set(scratch ${WORK}/scratch)
endif()
file(REMOVE_RECURSE ${scratch})

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env FLOWTAB_FUZZ_SCRATCH=${scratch}
          ${FUZZER} -seed=${RANDOM_SEED} -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2048 -max_len=${MAX_LEN}
          -print_final_stats=1 -artifact_prefix=${WORK}/artifacts/ ${WORK}/corpus ${WORK}/seeds
  RESULT_VARIABLE result OUTPUT_FILE ${WORK}/fuzz.log ERROR_FILE ${WORK}/fuzz.log)
file(REMOVE_RECURSE ${scratch})

file(STRINGS ${WORK}/fuzz.log stats REGEX "^stat::(number_of_executed_units|peak_rss_mb|new_units_added)")
file(GLOB corpus_files ${WORK}/corpus/*)
list(LENGTH corpus_files corpus_size)
foreach(line ${stats})
  message(STATUS "${NAME}: ${line}")
endforeach()
message(STATUS "${NAME}: corpus of ${corpus_size} inputs in ${WORK}/corpus")
if(NOT result EQUAL 0)
  file(READ ${WORK}/fuzz.log log)
  string(LENGTH "${log}" log_length)
  if(log_length GREATER 6000)
    math(EXPR tail_start "${log_length} - 6000")
    string(SUBSTRING "${log}" ${tail_start} -1 log)
  endif()
  message(FATAL_ERROR "${log}\nThe fuzzer failed (${result}); its input is in ${WORK}/artifacts")
endif()
