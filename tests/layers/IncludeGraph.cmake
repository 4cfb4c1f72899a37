# Checks that each layer includes only the layers below it (and its own
# headers): core < block < frame, project < front ends. Run with
#   cmake -DROOT=<source folder> -P IncludeGraph.cmake
# It fails, naming each file and line, on an include that reaches up or
# sideways: the core including the block layer, the project layer the frame,
# the C interface the frame, and so on.
cmake_minimum_required(VERSION 3.25)
if(NOT ROOT)
  message(FATAL_ERROR "ROOT is not set")
endif()

# Each folder and the layers (the first component of an include's path) that
# its files may include. An include without a layer's folder in front is the
# folder's own.
set(layers velmor block frame project capi cli gui win32)
set(allowed_include/velmor velmor)
set(allowed_src/core velmor)
set(allowed_src/block velmor block)
set(allowed_src/frame velmor block frame)
set(allowed_src/project velmor block project)
set(allowed_src/capi velmor block capi)
set(allowed_src/cli velmor block frame project cli)
set(allowed_src/gui velmor block frame gui)
set(allowed_src/win32 velmor block frame win32)
set(allowed_web velmor block project)
set(allowed_python/src velmor)
set(folders include/velmor src/core src/block src/frame src/project src/capi src/cli src/gui src/win32 web
  python/src)

set(faults "")
foreach(folder IN LISTS folders)
  if(NOT IS_DIRECTORY "${ROOT}/${folder}")
    continue()
  endif()
  file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
  foreach(source IN LISTS sources)
    file(STRINGS "${ROOT}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" path "${line}")
      string(REGEX MATCH "^[^/]+/" first "${path}")
      string(REGEX REPLACE "/$" "" first "${first}")
      if(first STREQUAL "" OR NOT first IN_LIST layers)
        continue()
      endif()
      if(NOT first IN_LIST allowed_${folder})
        string(APPEND faults "  ${source}: #include \"${path}\" (${folder} may include ${allowed_${folder}})\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "Includes that reach above their layer:\n${faults}")
endif()
