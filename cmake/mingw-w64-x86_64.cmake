# Cross toolchain: 64-bit Windows executables with the posix thread model
# (std::thread and std::mutex need it) and a fully static runtime.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
find_program(FLOWTAB_MINGW_GCC x86_64-w64-mingw32-gcc-posix)
find_program(FLOWTAB_MINGW_GXX x86_64-w64-mingw32-g++-posix)
find_program(FLOWTAB_MINGW_WINDRES x86_64-w64-mingw32-windres)
if(NOT FLOWTAB_MINGW_GCC OR NOT FLOWTAB_MINGW_GXX OR NOT FLOWTAB_MINGW_WINDRES)
  message(FATAL_ERROR "The MinGW-w64 cross compiler with the posix thread model is missing "
                      "(Debian packages g++-mingw-w64-x86-64-posix, gcc-mingw-w64-x86-64-posix, "
                      "binutils-mingw-w64-x86-64; make deps installs them)")
endif()
set(CMAKE_C_COMPILER ${FLOWTAB_MINGW_GCC})
set(CMAKE_CXX_COMPILER ${FLOWTAB_MINGW_GXX})
set(CMAKE_RC_COMPILER ${FLOWTAB_MINGW_WINDRES})
# The target's headers and libraries: where the compiler itself finds kernel32.
execute_process(COMMAND ${FLOWTAB_MINGW_GCC} -print-file-name=libkernel32.a
                OUTPUT_VARIABLE flowtab_kernel32 OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT IS_ABSOLUTE "${flowtab_kernel32}" OR NOT EXISTS "${flowtab_kernel32}")
  message(FATAL_ERROR "${FLOWTAB_MINGW_GCC} finds no Windows import libraries "
                      "(Debian package mingw-w64-x86-64-dev)")
endif()
get_filename_component(flowtab_mingw_lib "${flowtab_kernel32}" DIRECTORY)
get_filename_component(flowtab_mingw_root "${flowtab_mingw_lib}/.." REALPATH)
set(CMAKE_FIND_ROOT_PATH ${flowtab_mingw_root})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Test executables run through Wine in a prefix private to the build tree.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run)
