# The Windows release: one ZIP with the two programs, the README and the
# licence (cpack in the build folder). The library's headers and CMake package
# stay out of it: they belong to the default install component.
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
  DESTINATION . COMPONENT Runtime)

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(velmor_package_system win64)
else()
  set(velmor_package_system win32)
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME velmor-rle-codec)
set(CPACK_PACKAGE_VENDOR Velmor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_FILE_NAME velmor-rle-codec-${PROJECT_VERSION}-${velmor_package_system})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Runtime)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
