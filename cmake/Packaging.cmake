# The release packages, made by cpack in the build folder from the install
# components: Runtime (the programs, their documents, the shared library) and
# Development (headers, libraries to link with, the CMake package).
#
# Windows: one ZIP with both components, the programs and velmor.dll at its
# top beside the README and the licence.
# Debian (VELMOR_DEBIAN_PACKAGE, the `package` preset): velmor (Runtime) and
# velmor-dev (Development).
set(CPACK_PACKAGE_VENDOR Velmor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_COMPONENTS_ALL Runtime Development)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION . COMPONENT Runtime)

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

  # Every Debian package carries the licence as its copyright file and a
  # changelog in Debian's format, compressed without a time stamp.
  set(velmor_changelog ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian-changelog.in ${velmor_changelog} @ONLY)
  add_custom_command(OUTPUT ${velmor_changelog}.gz
    COMMAND gzip -9nkf ${velmor_changelog}
    DEPENDS ${velmor_changelog}
    VERBATIM)
  add_custom_target(velmor-debian-changelog ALL DEPENDS ${velmor_changelog}.gz)
  foreach(velmor_doc_component IN ITEMS Runtime:velmor Development:velmor-dev)
    string(REPLACE ":" ";" velmor_doc_component ${velmor_doc_component})
    list(GET velmor_doc_component 0 velmor_component)
    list(GET velmor_doc_component 1 velmor_package)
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
  # Depends computed by dpkg-shlibdeps; a shlibs file and the ldconfig
  # trigger for the shared library.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  # dpkg runs ldconfig once after all packages are in, on this trigger.
  # (CPackDeb also writes postinst and postrm scripts that run it.)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/debian/triggers "activate-noawait ldconfig\n")
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_BINARY_DIR}/debian/triggers)
  # velmor-dev depends on velmor of the same version.
  set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
  set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS Runtime)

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
tool velmor-rle and the shared library libvelmor with its C interface.]=])

  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME velmor-dev)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION [=[RLE compressor, decompressor - development files
The library of velmor-rle-codec for other programs: the C++ headers and
the static library velmor::core, the C interface velmor.h with the link
to the shared library, and the CMake package (find_package(velmor)).]=])
endif()

include(CPack)
