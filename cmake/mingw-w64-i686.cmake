# Cross-compiles for 32-bit Windows with Debian's MinGW-w64
# (package g++-mingw-w64-i686-posix). The programs are built but not run:
# this machine has no way to run 32-bit Windows programs.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(mingw_triplet i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
