# Installing Corvane the way the desktop expects it, and its Debian package.
#
#   <prefix>/bin/Corvane
#   <prefix>/lib/corvane/libqxlib.so.1, libkelvo2.0.so   (private: found through the RPATH;
#                                   lib/<multiarch>/corvane when configured for /usr)
#   <prefix>/share/applications/corvane.desktop
#   <prefix>/share/icons/hicolor/<size>/apps/corvane.png
#   <prefix>/lib/udev/rules.d/70-corvane.rules
#   <prefix>/share/doc/corvane/copyright, changelog.gz
#
# The pages, images, translations, configuration and built-in hosts.conf are
# compiled into the executable; nothing else is read from the installation.
# `cpack -G DEB` (`make package`) packs what the rules install: the
# dependencies come from dpkg-shlibdeps' scan of the executable and libraries.
include(GNUInstallDirs)

set(CORVANE_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/corvane)
file(RELATIVE_PATH corvane_bin_to_lib
  ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${CORVANE_PRIVATE_LIBDIR})

# Relative RPATHs: the installed tree can be unpacked anywhere (a package
# unpacked into a scratch folder finds its own libraries).
set_target_properties(Corvane PROPERTIES INSTALL_RPATH "$ORIGIN/${corvane_bin_to_lib}")
set_target_properties(qxlib kelvo2.0 PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS Corvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS qxlib kelvo2.0 LIBRARY DESTINATION ${CORVANE_PRIVATE_LIBDIR} NAMELINK_SKIP)
install(FILES ${CMAKE_SOURCE_DIR}/data/corvane.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${CMAKE_SOURCE_DIR}/data/udev/70-corvane.rules DESTINATION lib/udev/rules.d)

# The package's copyright file and changelog. Corvane is its own upstream (a
# native package: the version has no Debian revision), so the changelog is
# changelog.gz, compressed as Debian wants it (gzip -9n: no name, no time).
set(corvane_changelog ${CMAKE_SOURCE_DIR}/data/debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${corvane_changelog})
file(STRINGS ${corvane_changelog} changelog_top LIMIT_COUNT 1)
string(REGEX MATCH "^corvane \\(([^)]*)\\) " changelog_entry "${changelog_top}")
if(NOT CMAKE_MATCH_1 STREQUAL CORVANE_APPLICATION_VERSION)
  message(FATAL_ERROR "data/debian/changelog does not start with an entry for ${CORVANE_APPLICATION_VERSION}: "
    "add one that says what changed")
endif()
execute_process(COMMAND gzip -9n --stdout ${corvane_changelog}
  OUTPUT_FILE ${CMAKE_BINARY_DIR}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${CMAKE_SOURCE_DIR}/data/debian/copyright ${CMAKE_BINARY_DIR}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/corvane)

# `make package` builds Corvane and what it needs, not the tests: installing
# does not first build everything.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvane)
set(CPACK_PACKAGE_VERSION ${CORVANE_APPLICATION_VERSION})
set(CPACK_PACKAGE_VENDOR "Kelvo")
set(CPACK_PACKAGE_CONTACT "Corvane developers <corvane@kelvo.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Keeps a sports training computer in step with its web training service")
set(CPACK_PACKAGE_DESCRIPTION
  "Corvane notices a training computer on USB or on the local network, reads
its files and uploads them to the web training service, writes files from
the service back, sets the clock and installs firmware. It lives in the
system tray.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY corvane)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/services ${CMAKE_BINARY_DIR}/src/kelvo)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
# CPack's ldconfig-only maintainer scripts are taken out again: the
# libraries are private.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/DropLdconfigScripts.cmake)
# Used when present: Avahi finds network training computers, xdg-open opens
# web pages and downloaded updates.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "avahi-daemon, xdg-utils")
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
include(CPack)
