# What `cmake --install` and the Debian package put in place beside velt (run/ installs it):
# the manual pages (gzip -9n, as Debian wants them), the copyright and the changelog, and
# veltfmt with its page, bash completion and editor set-ups, when its target and its page
# exist.
set(VELT_PACKAGE_MAINTAINER "velt developers <velt@example.org>" CACHE STRING
  "Who answers for the package, as \"Name <address>\": the Maintainer field and the changelog")

find_program(VELT_GZIP gzip)
set(velt_compressed_dir ${PROJECT_BINARY_DIR}/compressed)
set(velt_compressed_files)

# velt_install_compressed(SOURCE DESTINATION): installs SOURCE as NAME.gz, compressed without a
# name or time stamp so that the package is the same whenever it is built; where gzip is
# missing, installs SOURCE as it is (man reads either).
function(velt_install_compressed source destination)
  if(NOT VELT_GZIP)
    install(FILES ${source} DESTINATION ${destination})
    return()
  endif()
  get_filename_component(name ${source} NAME)
  set(copy ${velt_compressed_dir}/${name})
  add_custom_command(OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${velt_compressed_dir}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND ${VELT_GZIP} -9nf ${copy}
    DEPENDS ${source}
    VERBATIM)
  install(FILES ${copy}.gz DESTINATION ${destination})
  set(velt_compressed_files ${velt_compressed_files} ${copy}.gz PARENT_SCOPE)
endfunction()

velt_install_compressed(${PROJECT_SOURCE_DIR}/velt.1 ${CMAKE_INSTALL_MANDIR}/man1)

if(TARGET veltfmt)
  install(TARGETS veltfmt RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/completion/veltfmt.bash
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME veltfmt)
  # For users to load from their editor's configuration; the README names the paths.
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/editors/ DESTINATION ${CMAKE_INSTALL_DATADIR}/velt/editors)
endif()
# The playground's page, where it was built (VELT_BUILD_PLAYGROUND).
if(TARGET velt_playground)
  install(DIRECTORY ${PROJECT_BINARY_DIR}/playground-page/ DESTINATION ${CMAKE_INSTALL_DATADIR}/velt/playground)
endif()
if(EXISTS ${PROJECT_SOURCE_DIR}/veltfmt.1)
  velt_install_compressed(${PROJECT_SOURCE_DIR}/veltfmt.1 ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# The changelog names the maintainer set above; its versions are written by hand.
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${PROJECT_BINARY_DIR}/doc/changelog
  @ONLY)
velt_install_compressed(${PROJECT_BINARY_DIR}/doc/changelog ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

add_custom_target(velt_compressed_docs ALL DEPENDS ${velt_compressed_files})
