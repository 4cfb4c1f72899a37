# Cross-compiles for 64-bit Windows with Debian's MinGW-w64
# (package g++-mingw-w64-x86-64-posix). Where wine64 is installed, the
# programs that the build or CTest runs (the test programs) run under it, in a
# wine prefix of the build folder's own (tools/wine-run.sh).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(mingw_triplet x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

if(EXISTS /usr/lib/wine/wine64)
  get_filename_component(velmor_wine_run ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run.sh ABSOLUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${velmor_wine_run} ${CMAKE_BINARY_DIR}/wine-prefix)
endif()
