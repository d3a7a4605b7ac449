# Run by CPack after it has made the Debian package (CPACK_POST_BUILD_SCRIPTS).
#
# CPack gives any package with a library below usr/lib a postinst and a
# postrm that only run ldconfig. Corvane's libraries are private (found
# through the RPATH, never through the linker's cache), so those scripts do
# nothing for them: the package is made again without them. A maintainer
# script that does anything else stays.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(tree ${CPACK_TEMPORARY_DIRECTORY}/../without-ldconfig)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb --raw-extract ${deb} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  set(dropped FALSE)
  foreach(script postinst postrm)
    set(path ${tree}/DEBIAN/${script})
    if(EXISTS ${path})
      file(STRINGS ${path} commands REGEX "^[^#]")
      list(FILTER commands EXCLUDE REGEX "^[ \t]*(set -e|if \\[ \"\\$1\" = \"(configure|remove)\" \\]; then|ldconfig|fi)[ \t]*$")
      if(NOT commands)
        file(REMOVE ${path})
        set(dropped TRUE)
      endif()
    endif()
  endforeach()
  if(dropped)
    execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip --build ${tree} ${deb}
      OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  endif()
  file(REMOVE_RECURSE ${tree})
endforeach()
