# velmor_codec_timing: the data codec timed without a benchmark library, for
# the Linux and the Windows build side by side (windows_side_by_side.sh),
# with libtiff's PackBits beside it where libtiff is found.
find_package(TIFF QUIET)
add_executable(velmor_codec_timing ${CMAKE_CURRENT_LIST_DIR}/codec_timing.cpp)
target_link_libraries(velmor_codec_timing PRIVATE velmor::core)
# The core's loop table, to name the loops that run.
target_include_directories(velmor_codec_timing PRIVATE ${PROJECT_SOURCE_DIR}/src/core)
if(TIFF_FOUND)
  target_sources(velmor_codec_timing PRIVATE ${CMAKE_CURRENT_LIST_DIR}/LibTiffPackBits.cpp)
  target_compile_definitions(velmor_codec_timing PRIVATE VELMOR_BENCH_LIBTIFF)
  target_link_libraries(velmor_codec_timing PRIVATE TIFF::TIFF)
endif()
