# Runs the statistics import fuzzer for SECONDS on seeds written here: exported
# files, hand-made ones with the cases the import treats specially, and unsafe
# Filter names. Each seed is: separator index, day start hour + '0', the Filter's
# name, a line feed, the CSV text. A crash or hang leaves its input in artifacts.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/corpus ${WORK}/artifacts)

set(header "Period;Download;Upload;Sum\r\n")
file(WRITE ${WORK}/corpus/daily_export
     "16LAN\n${header}"
     "01.01.2004 06:00 - 02.01.2004 05:59;100;200;300\r\n"
     "02.01.2004 06:00 - 03.01.2004 05:59;5;6;11\r\n")
file(WRITE ${WORK}/corpus/hourly_export_comma
     "00Internet\nPeriod,Download,Upload,Sum\r\n"
     "31.12.2003 23:00 - 31.12.2003 23:59,1,2,3\r\n"
     "01.01.2004 00:00 - 01.01.2004 00:59,18446744073709551615,0,18446744073709551615\r\n")
file(WRITE ${WORK}/corpus/special_lines
     "19LAN\n${header}note;1;2\r\n15.01.2004;7;8\r\n31.12.1999 23:00;1;2\r\n"
     "32.13.2004 24:00;1;1\r\n14.01.2004 -9:30;3;4\r\nx\r\n\r\n01.01.2004 00:00;1;1\r\n")
file(WRITE ${WORK}/corpus/no_separator "16LAN\n${header}15.01.2004 10:00 200 300\r\n")
file(WRITE ${WORK}/corpus/missing_value "16LAN\n${header}15.01.2004 10:00;200\r\n")
file(WRITE ${WORK}/corpus/bad_counts
     "16LAN\n${header}15.01.2004 10:00;-1;2\r\n15.01.2004 10:00;99999999999999999999;2\r\n")
file(WRITE ${WORK}/corpus/tab_and_long
     "26Tab\nPeriod\tDownload\r\n01.01.2004 00:00\t 1 \t2\n"
     "0000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "0000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "0000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "0000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "\r\n")
file(WRITE ${WORK}/corpus/escaping_name "30..\\escape\nh||x\r\n01.01.2004 00:00||1||2||3\r\n")
file(WRITE ${WORK}/corpus/slash_name "10a/b\n${header}01.01.2004 00:00;1;2;3\r\n")
file(WRITE ${WORK}/corpus/device_name "10CON\n${header}01.01.2004 00:00;1;2;3\r\n")

# The import's files go to a scratch directory in memory where there is one: every
# successful import flushes its file to disk.
string(MD5 scratch_id "${WORK}")
if(IS_DIRECTORY /dev/shm)
  set(scratch /dev/shm/flowtab-fuzz-${scratch_id})
else()
  set(scratch ${WORK}/scratch)
endif()
file(REMOVE_RECURSE ${scratch})

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env FLOWTAB_FUZZ_SCRATCH=${scratch}
          ${FUZZER} -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2048 -max_len=4096
          -print_final_stats=1 -artifact_prefix=${WORK}/artifacts/ ${WORK}/corpus
  RESULT_VARIABLE result)
file(REMOVE_RECURSE ${scratch})
if(NOT result EQUAL 0)
  message(FATAL_ERROR "The fuzzer failed (${result}); its input is in ${WORK}/artifacts")
endif()
