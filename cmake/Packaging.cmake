# The release packages, made by cpack in the build folder from the install
# components: Runtime (the programs and their documents; on Windows the DLL
# too), Library (the shared library), Development (headers, libraries to link
# with, pkg-config and the CMake package) and Python (the module, Debian only).
#
# Windows: one ZIP with both components, the programs and velmor.dll at its
# top beside the README, the licence and the documents (docs/).
# Debian (VELMOR_DEBIAN_PACKAGE, the `package` preset): velmor (Runtime: the
# programs), libvelmor1 (Library: the shared library), velmor-dev
# (Development) and python3-velmor (Python).
set(CPACK_PACKAGE_VENDOR Velmor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_COMPONENTS_ALL Runtime Development)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION . COMPONENT Runtime)
  # The documents that the README links to, with their pictures, in docs/.
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs DESTINATION . COMPONENT Runtime)

  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(velmor_package_system win64)
  else()
    set(velmor_package_system win32)
  endif()

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
  set(CPACK_PACKAGE_NAME velmor-rle-codec)
  set(CPACK_PACKAGE_FILE_NAME velmor-rle-codec-${PROJECT_VERSION}-${velmor_package_system})
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(VELMOR_PACKAGE_MAINTAINER "The VELMOR RLE CODEC developers <velmor@example.org>"
    CACHE STRING "Maintainer field of the Debian packages")
  set(CPACK_COMPONENTS_ALL Runtime Library Development)
  if(VELMOR_BUILD_PYTHON)
    list(APPEND CPACK_COMPONENTS_ALL Python)
  endif()

  # Every Debian package carries the licence as its copyright file and a
  # changelog in Debian's format, compressed without a time stamp.
  set(velmor_changelog ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian-changelog.in ${velmor_changelog} @ONLY)
  add_custom_command(OUTPUT ${velmor_changelog}.gz
    COMMAND gzip -9nkf ${velmor_changelog}
    DEPENDS ${velmor_changelog}
    VERBATIM)
  add_custom_target(velmor-debian-changelog ALL DEPENDS ${velmor_changelog}.gz)
  foreach(velmor_doc_component IN ITEMS Runtime:velmor Library:libvelmor1 Development:velmor-dev
      Python:python3-velmor)
    string(REPLACE ":" ";" velmor_doc_component ${velmor_doc_component})
    list(GET velmor_doc_component 0 velmor_component)
    list(GET velmor_doc_component 1 velmor_package)
    if(NOT velmor_component IN_LIST CPACK_COMPONENTS_ALL)
      continue()
    endif()
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${velmor_package}
      RENAME copyright COMPONENT ${velmor_component})
    install(FILES ${velmor_changelog}.gz
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${velmor_package}
      COMPONENT ${velmor_component})
  endforeach()

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME velmor)
  set(CPACK_PACKAGE_CONTACT "${VELMOR_PACKAGE_MAINTAINER}")
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # Depends computed by dpkg-shlibdeps; a shlibs file for the shared library.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  # Each package depends on the others that it needs at the same version.
  set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

  # The first line of each description is the package's summary. CPackDeb
  # puts the project's summary in front of it unless that summary is CPack's
  # own default.
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_NAME} built using CMake")
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME velmor)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_RUNTIME_DESCRIPTION [=[RLE compressor, decompressor for the data files of old programs
Packs and unpacks two kinds of data with two run-length codecs: any bytes
as byte packets, and 28 x 40 grids of 16-bit map words as a 2-bit/16-bit
code stream. Reads packed blocks at any offset inside larger binary files
and puts edited blocks back in place.
.
This package holds the window velmor-rle-codec (Qt 6), the command-line
tool velmor-rle and the workbench page.]=])

  # The shared library, as Debian's policy has it: a package named after the
  # soname, its symbols file (every velmor_* function of velmor.h, since the
  # first version), and the ldconfig trigger, which makes dpkg run ldconfig
  # once after all packages are in. cmake/DebianFinish.cmake adds
  # Multi-Arch: same and drops the maintainer scripts in which CPackDeb would
  # run ldconfig itself.
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libvelmor1)
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_LIBRARY_DESCRIPTION [=[RLE compressor, decompressor - shared library
The C interface of velmor-rle-codec (libvelmor.so.1): the data codec (byte
packets) and the map codec (2-bit/16-bit codes of 28 x 40 grids of 16-bit
words) over the caller's buffers, and packed blocks measured inside files
held in memory.]=])
  file(STRINGS ${PROJECT_SOURCE_DIR}/include/velmor/velmor.h velmor_api_lines REGEX "^VELMOR_API ")
  set(velmor_symbols "libvelmor.so.1 libvelmor1 #MINVER#\n")
  foreach(velmor_line IN LISTS velmor_api_lines)
    string(REGEX MATCH "velmor_[a-z0-9_]+" velmor_function "${velmor_line}")
    string(APPEND velmor_symbols " ${velmor_function}@Base 1.0.0.1\n")
  endforeach()
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/debian/symbols "${velmor_symbols}")
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/debian/triggers "activate-noawait ldconfig\n")
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_BINARY_DIR}/debian/symbols ${CMAKE_CURRENT_BINARY_DIR}/debian/triggers)
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebianFinish.cmake)

  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME velmor-dev)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS Library)
  set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION [=[RLE compressor, decompressor - development files
The library of velmor-rle-codec for other programs: the C interface
velmor.h with the link to the shared library, the static library
libvelmor.a and velmor.pc for pkg-config; the C++ headers and the static
library velmor::core; the CMake package (find_package(velmor)).]=])

  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-velmor)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3 (>= 3.11~), python3 (<< 3.12)")
  set(CPACK_DEBIAN_PYTHON_DESCRIPTION [=[RLE compressor, decompressor - Python 3 module
The module velmor: the data and map codecs of velmor-rle-codec for
Python 3, reading any object with a buffer in place, with type hints.]=])
endif()

include(CPack)
