# velmor_install_man_page(PAGE TARGET): installs the section 1 man page PAGE
# with the programs (component Runtime), built by the target TARGET. For the
# Debian packages (VELMOR_DEBIAN_PACKAGE) it is compressed first, without a
# time stamp, as Debian keeps its man pages.
function(velmor_install_man_page page target)
  if(VELMOR_DEBIAN_PACKAGE)
    get_filename_component(name ${page} NAME)
    set(copy ${CMAKE_CURRENT_BINARY_DIR}/man/${name})
    add_custom_command(OUTPUT ${copy}.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${page} ${copy}
      COMMAND gzip -9nf ${copy}
      DEPENDS ${page}
      VERBATIM)
    set(page ${copy}.gz)
  endif()
  add_custom_target(${target} ALL DEPENDS ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Runtime)
endfunction()
