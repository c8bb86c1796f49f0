# The manual, Flowtab.chm, compiled from the HTML sources beside this file with
# chmcmd (Free Pascal's CHM compiler) as part of the default build. The project
# file names every page and picture; they are copied into the build tree first, so
# the compiler writes nothing into the sources.
find_program(FLOWTAB_CHMCMD NAMES chmcmd chmcmd-3.2.2 REQUIRED)

set(FLOWTAB_MANUAL_SOURCE ${CMAKE_CURRENT_LIST_DIR})
set(FLOWTAB_MANUAL_WORK ${CMAKE_BINARY_DIR}/manual)
set(FLOWTAB_CHM ${CMAKE_BINARY_DIR}/Flowtab.chm)
file(GLOB flowtab_manual_sources CONFIGURE_DEPENDS
     ${FLOWTAB_MANUAL_SOURCE}/*.htm ${FLOWTAB_MANUAL_SOURCE}/*.css ${FLOWTAB_MANUAL_SOURCE}/*.hhp
     ${FLOWTAB_MANUAL_SOURCE}/*.hhc ${FLOWTAB_MANUAL_SOURCE}/*.hhk
     ${FLOWTAB_MANUAL_SOURCE}/images/*.png)

add_custom_command(
  OUTPUT ${FLOWTAB_CHM}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${FLOWTAB_MANUAL_WORK}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${FLOWTAB_MANUAL_SOURCE} ${FLOWTAB_MANUAL_WORK}
  COMMAND ${CMAKE_COMMAND} -E chdir ${FLOWTAB_MANUAL_WORK} ${FLOWTAB_CHMCMD} --no-html-scan
          --verbosity 1 Flowtab.hhp
  COMMAND ${CMAKE_COMMAND} -E copy ${FLOWTAB_MANUAL_WORK}/Flowtab.chm ${FLOWTAB_CHM}
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  DEPENDS ${flowtab_manual_sources}
  COMMENT "Compiling the manual Flowtab.chm" VERBATIM)
add_custom_target(manual ALL DEPENDS ${FLOWTAB_CHM})
