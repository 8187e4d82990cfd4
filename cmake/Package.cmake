# The Debian package: what `cmake --install` puts in place besides the program and its data (the manual
# page, the software-centre entry, the package's copyright and changelog), and the CPack settings that
# turn the install rules into a .deb (`scripts/package`, which runs `cpack -G DEB` in the build tree).
# The runtime dependencies come from dpkg-shlibdeps. The MP4 writer opens the libav libraries at run time
# (dlopen), which dpkg-shlibdeps cannot see, so they are recommended; the ffmpeg program, the writer's
# second way out, is suggested. The Liberation fonts stand in for the fonts projects name most often.

# CPack installs from the tree as it is built: it does not build everything (tests, benchmarks) first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(_pkg_src ${CMAKE_SOURCE_DIR}/data)
set(_pkg_out ${CMAKE_BINARY_DIR}/package)
file(MAKE_DIRECTORY ${_pkg_out})

# Debian keeps manual pages and changelogs compressed, without a time stamp (gzip -n), so that the
# package is the same from one build to the next.
find_program(LUMIVEX_GZIP gzip REQUIRED)
set(_man_gz ${_pkg_out}/lumivex.1.gz)
set(_changelog_gz ${_pkg_out}/changelog.gz)
add_custom_command(OUTPUT ${_man_gz}
  COMMAND ${LUMIVEX_GZIP} -9n -c ${_pkg_src}/man/lumivex.1 > ${_man_gz}
  DEPENDS ${_pkg_src}/man/lumivex.1
  VERBATIM)
add_custom_command(OUTPUT ${_changelog_gz}
  COMMAND ${LUMIVEX_GZIP} -9n -c ${_pkg_src}/package/changelog > ${_changelog_gz}
  DEPENDS ${_pkg_src}/package/changelog
  VERBATIM)
add_custom_target(package_files ALL DEPENDS ${_man_gz} ${_changelog_gz})

install(FILES ${_man_gz} DESTINATION share/man/man1)
install(FILES ${_pkg_src}/desktop/example.tellivar.lumivex.metainfo.xml DESTINATION share/metainfo)
install(FILES ${_pkg_src}/package/copyright DESTINATION share/doc/lumivex)
install(FILES ${_changelog_gz} DESTINATION share/doc/lumivex)

set(CPACK_PACKAGE_NAME lumivex)
set(CPACK_PACKAGE_VENDOR "Tellivar Development")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turns formatted text into rendered 3D images and animations")
# Lines of at most 80 characters, as the control file wants them.
set(CPACK_PACKAGE_DESCRIPTION "Lumivex makes solid 3D letters from formatted text, boxes, discs and other
shapes from pictures, and shows imported models, in one scene with lights, a
floor shadow and a reflection, and renders it off-screen into pictures and
animations. A batch engine renders many projects from the command line,
without a display.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tellivar Development <lumivex@tellivar.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.tellivar.example")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Opened at run time (the update check), so the library scan does not see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 (>= 7.88)")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libavformat59, libavcodec59, libswscale6, libavutil57, fonts-liberation2")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS ffmpeg)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_GENERATOR DEB)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/package)
include(CPack)
