# Resources of Flowtab.exe. Included from the top level, so the custom commands
# below live in the same directory as the Flowtab target that uses them.
#
# The icons are drawn at build time by tools/make_icons.py; no icon binaries are
# kept in the repository. windres finds them, and the manifest, on its search path.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(FLOWTAB_ICON_DIR ${CMAKE_BINARY_DIR}/resources)
set(flowtab_icon_names flowtab window stopwatch graphs about details filters help options
                       statistics service alerts notifications alert_popup)
set(FLOWTAB_ICON_FILES)
foreach(name ${flowtab_icon_names})
  list(APPEND FLOWTAB_ICON_FILES ${FLOWTAB_ICON_DIR}/${name}.ico)
endforeach()

add_custom_command(
  OUTPUT ${FLOWTAB_ICON_FILES}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/make_icons.py ${FLOWTAB_ICON_DIR}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/make_icons.py
  COMMENT "Drawing the icons"
  VERBATIM)

# flowtab.rc holds icons, version and manifest; every further .rc here (dialog
# templates) is compiled on its own and the linker merges the resource sections.
file(GLOB flowtab_rc_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.rc)
# src/ is on the path too, for headers that share control and resource ids.
set_property(SOURCE ${flowtab_rc_files} APPEND PROPERTY INCLUDE_DIRECTORIES
             ${CMAKE_CURRENT_LIST_DIR} ${FLOWTAB_ICON_DIR} ${CMAKE_SOURCE_DIR}/src)
# windres reads the icons and the manifest itself; CMake's include scan does not
# see them, so the dependency is stated here.
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/flowtab.rc APPEND PROPERTY OBJECT_DEPENDS
             ${FLOWTAB_ICON_FILES} ${CMAKE_CURRENT_LIST_DIR}/flowtab.manifest)

# The icons are listed as sources too, which makes the Flowtab target run the
# drawing command before windres.
set(FLOWTAB_RESOURCE_FILES ${flowtab_rc_files} ${FLOWTAB_ICON_FILES})
