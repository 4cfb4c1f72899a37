# Installs the build tree into a fresh prefix, then configures, builds and
# runs the consumer project against it. Run with cmake -P and:
#   BUILD_DIR      the project's build tree
#   WORK_DIR       a folder for the prefix and the consumer's build (emptied)
#   SOURCE_DIR     the consumer project
#   LIBDIR         the library folder below the prefix (CMAKE_INSTALL_LIBDIR)
#   DOCDIR         the folder of the licence below the prefix
#   MANDIR         the man page folder below the prefix; empty when the build
#                  makes no man page
#   GENERATOR, CXX_COMPILER, BUILD_TYPE, CXX_FLAGS, LINKER_FLAGS
#                  as the project was built, so that the consumer links with
#                  the same runtime (the sanitizers of a test build)
#   TOOLCHAIN_FILE, EMULATOR, EXE_SUFFIX
#                  for a cross build: its toolchain file, and the program
#                  that runs the consumer, and the programs' suffix (.exe)
cmake_minimum_required(VERSION 3.25)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed (${result}): ${ARGN}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK_DIR}/prefix)
set(consumer_build ${WORK_DIR}/build)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --config ${BUILD_TYPE})

foreach(header BitStream ByteArray Cp1251 Errors MapGrid RLE)
  if(NOT EXISTS ${prefix}/include/velmor/${header}.h)
    message(FATAL_ERROR "not installed: include/velmor/${header}.h")
  endif()
endforeach()
foreach(config velmorConfig.cmake velmorConfigVersion.cmake velmorTargets.cmake)
  if(NOT EXISTS ${prefix}/${LIBDIR}/cmake/velmor/${config})
    message(FATAL_ERROR "not installed: ${LIBDIR}/cmake/velmor/${config}")
  endif()
endforeach()
file(GLOB library ${prefix}/${LIBDIR}/*velmor-core*)
if(NOT library)
  message(FATAL_ERROR "not installed: the library in ${LIBDIR}")
endif()

# The licence and the man page go with the programs.
if(NOT EXISTS ${prefix}/${DOCDIR}/LICENSE)
  message(FATAL_ERROR "not installed: ${DOCDIR}/LICENSE")
endif()
if(MANDIR)
  set(man_page ${prefix}/${MANDIR}/man1/velmor-rle.1)
  if(NOT EXISTS ${man_page})
    message(FATAL_ERROR "not installed: ${MANDIR}/man1/velmor-rle.1")
  endif()
  file(READ ${man_page} man_text)
  foreach(expected ".SH SYNOPSIS" "--into FILE" "Arguments of decompress" ".SH EXAMPLES")
    string(FIND "${man_text}" "${expected}" found)
    if(found EQUAL -1)
      message(FATAL_ERROR "the man page lacks \"${expected}\"")
    endif()
  endforeach()
endif()

set(toolchain)
if(TOOLCHAIN_FILE)
  set(toolchain -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE})
endif()
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${consumer_build} -G ${GENERATOR} ${toolchain}
    -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${LINKER_FLAGS}")
run(${CMAKE_COMMAND} --build ${consumer_build} --parallel 2)
run(${EMULATOR} ${consumer_build}/velmor_consumer${EXE_SUFFIX})
if(NOT run_output MATCHES "^consumer: ok\r?\n$")
  message(FATAL_ERROR "unexpected consumer output: ${run_output}")
endif()
message(STATUS "consumer built and ran against ${prefix}")
