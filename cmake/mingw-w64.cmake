# The part of the MinGW-w64 toolchain files that both Windows targets share;
# the including file sets mingw_triplet (x86_64-w64-mingw32, i686-w64-mingw32)
# and CMAKE_SYSTEM_PROCESSOR. Debian's g++-mingw-w64-*-posix packages provide
# the compilers; the programs link the C and C++ runtimes statically, so that
# no DLL has to lie beside an .exe.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Header-only packages (CLI11) come from the build machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
