# Fails when a CTest test name holds a parameter's raw bytes ("8-byte object
# <...>"), which differ from machine to machine. Run with cmake -P and
# BUILD_DIR, the build tree whose tests are listed.
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} -N --test-dir ${BUILD_DIR}
  RESULT_VARIABLE result OUTPUT_VARIABLE listing)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "ctest -N failed (${result})")
endif()
string(REGEX MATCHALL "[^\n]*-byte object <[^\n]*" raw "${listing}")
if(raw)
  list(JOIN raw "\n" names)
  message(FATAL_ERROR "test names with a parameter's bytes:\n${names}")
endif()
