# The installer FlowtabSetup.exe, built from Flowtab.exe, Service.exe and the manual with
# makensis (target "installer"; not part of "all", so a plain build needs no NSIS).
find_program(FLOWTAB_MAKENSIS makensis)
if(FLOWTAB_MAKENSIS)
  set(FLOWTAB_SETUP ${CMAKE_BINARY_DIR}/FlowtabSetup.exe)
  add_custom_command(
    OUTPUT ${FLOWTAB_SETUP}
    COMMAND ${FLOWTAB_MAKENSIS} -V2 -DFLOWTAB_EXE=$<TARGET_FILE:Flowtab>
            -DSERVICE_EXE=$<TARGET_FILE:Service> -DFLOWTAB_CHM=${FLOWTAB_CHM}
            -DFLOWTAB_ICON=${FLOWTAB_ICON_DIR}/flowtab.ico -DOUTFILE=${FLOWTAB_SETUP}
            ${CMAKE_CURRENT_LIST_DIR}/flowtab.nsi
    DEPENDS Flowtab $<TARGET_FILE:Flowtab> Service $<TARGET_FILE:Service>
            ${CMAKE_CURRENT_LIST_DIR}/flowtab.nsi
            ${FLOWTAB_ICON_DIR}/flowtab.ico ${FLOWTAB_CHM} manual
    COMMENT "Building FlowtabSetup.exe"
    VERBATIM)
  add_custom_target(installer DEPENDS ${FLOWTAB_SETUP})
else()
  add_custom_target(installer
    COMMAND ${CMAKE_COMMAND} -E echo "makensis not found: install the nsis package (make deps)"
    COMMAND ${CMAKE_COMMAND} -E false)
endif()
