# CPack: `cpack -G DEB` in the build folder makes plotwell_VERSION_ARCH.deb.
# Configure with -DCMAKE_INSTALL_PREFIX=/usr for a Debian package: the
# programs know their install folder from the build, and an editor started
# from there asks for its site folder.
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  message(STATUS "Install prefix ${CMAKE_INSTALL_PREFIX}: for a Debian package configure with -DCMAKE_INSTALL_PREFIX=/usr")
endif()
set(CPACK_PACKAGE_NAME plotwell)
set(CPACK_PACKAGE_VENDOR "The Plotwell developers")
set(CPACK_PACKAGE_CONTACT "Plotwell developers <plotwell@plotwell.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "editor and batch runner for site documentation folders")
# The long description: CPack indents each line and marks empty ones.
string(JOIN "\n" CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Plotwell keeps the configuration of one site (its rooms, desks, pods and"
  "equipment) in the site folder's config.json and edits it in one window, the"
  "Configuration Editor. Its script turns the configuration into the site's"
  "folder tree, reads the barcodes in the desk photos into room_manifest.csv,"
  "gives every photo a name from its folder path and gathers one copy of each"
  "distinct photo."
  ""
  "plotwell-run runs the same site script without a window, for batch runs"
  "over many sites.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://files.plotwell.example/work/plotwells/")
# The libraries the programs link, found by dpkg-shlibdeps; and the Qt
# plug-ins they load at run time, which no linker sees: the X11/Wayland
# platform plug-ins and the TIFF and WebP photo readers.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-image-formats-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-color-emoji")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "parallel")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Debian wants a copyright file and a changelog in the package's documents.
set(PLOTWELL_DEB_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in
               ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/debian/changelog.gz
  COMMAND gzip -9nfk ${CMAKE_BINARY_DIR}/debian/changelog
  DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog
  VERBATIM)
add_custom_target(plotwell_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.gz)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${CMAKE_BINARY_DIR}/debian/changelog.gz
        DESTINATION ${PLOTWELL_DEB_DOC_DIR})

include(CPack)
