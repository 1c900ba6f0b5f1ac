# Manual pages for both programs, written by help2man from their --help at
# build time, so each page follows the options its program has. Compressed
# with gzip -9n (no name, no time stamp) as Debian packages want them.
find_program(HELP2MAN help2man)
find_program(GZIP gzip)
if(NOT HELP2MAN OR NOT GZIP)
  message(STATUS "help2man or gzip not found: no manual pages (Debian package help2man)")
  return()
endif()

set(PLOTWELL_MAN_DIR ${CMAKE_BINARY_DIR}/man)
file(MAKE_DIRECTORY ${PLOTWELL_MAN_DIR})

# plotwell_man_page(<target> <one-line description>)
# data/<target>.h2m, when there is one, is help2man's include file for the page.
function(plotwell_man_page target description)
  set(page ${PLOTWELL_MAN_DIR}/${target}.1)
  set(include_file ${CMAKE_SOURCE_DIR}/data/${target}.h2m)
  set(include_option)
  set(include_depends)
  if(EXISTS ${include_file})
    set(include_option --include=${include_file})
    set(include_depends ${include_file})
  endif()
  # The version is given, so the page does not depend on whether the
  # program has --version; only --help is run.
  add_custom_command(
    OUTPUT ${page}.gz
    COMMAND ${HELP2MAN} --no-info --no-discard-stderr
            --name=${description}
            --version-string=${PROJECT_VERSION}
            --section=1 ${include_option} --output=${page} $<TARGET_FILE:${target}>
    COMMAND ${GZIP} -9nf ${page}
    DEPENDS ${target} ${include_depends}
    COMMENT "Writing the manual page of ${target}"
    VERBATIM)
  add_custom_target(${target}_man ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()

plotwell_man_page(plotwell "edit a site's configuration and run its site script")
plotwell_man_page(plotwell-run "run the Plotwell site script without the editor")
