# Installing nodediff on Linux, and the tar.gz and Debian packages made from
# the installed layout (what every package shares is in CMakeLists.txt).
#
# The program finds its configuration and data file beside its real path, so
# it is installed as a directory of its own, <prefix>/lib/nodediff/, with a
# link on PATH. The configuration belongs under etc: the nodediff.cfg beside
# the program is a link to etc/nodediff/nodediff.cfg, which the sysop writes.
# No nodediff.cfg is installed, so the sysop's own is never overwritten; nor
# is a known-good state (nodediff.sav, a link to var/lib/nodediff).

include(GNUInstallDirs)
set(NODEDIFF_INSTALL_DIR lib/nodediff)

install(TARGETS nodediff RUNTIME DESTINATION ${NODEDIFF_INSTALL_DIR})
install(FILES data/nodediff.dat DESTINATION ${NODEDIFF_INSTALL_DIR})

file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/link)
file(CREATE_LINK ../${NODEDIFF_INSTALL_DIR}/nodediff ${CMAKE_BINARY_DIR}/link/nodediff SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/link/nodediff DESTINATION ${CMAKE_INSTALL_BINDIR})

# Debian wants the manual page and the changelog compressed without a name or
# time stamp in the gzip header, so the package is the same on every build.
find_program(NODEDIFF_GZIP gzip REQUIRED)
set(NODEDIFF_GZ_DIR ${CMAKE_BINARY_DIR}/gz)
add_custom_command(
  OUTPUT ${NODEDIFF_GZ_DIR}/nodediff.1.gz ${NODEDIFF_GZ_DIR}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${NODEDIFF_GZ_DIR}
  COMMAND sh -c "'${NODEDIFF_GZIP}' -9nc '${CMAKE_SOURCE_DIR}/doc/nodediff.1' >'${NODEDIFF_GZ_DIR}/nodediff.1.gz'"
  COMMAND sh -c "'${NODEDIFF_GZIP}' -9nc '${CMAKE_SOURCE_DIR}/packaging/changelog' >'${NODEDIFF_GZ_DIR}/changelog.gz'"
  DEPENDS doc/nodediff.1 packaging/changelog
  VERBATIM)
add_custom_target(compressed_docs ALL DEPENDS ${NODEDIFF_GZ_DIR}/nodediff.1.gz ${NODEDIFF_GZ_DIR}/changelog.gz)
install(FILES ${NODEDIFF_GZ_DIR}/nodediff.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES packaging/copyright packaging/README ${NODEDIFF_GZ_DIR}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The nightly check, for the sysop to copy to /etc/cron.d/nodediff.
install(FILES packaging/nodediff.cron DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES packaging/nodediff.cfg.example RENAME nodediff.cfg
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
# The lines of a monitoring system's check (nodediff -m), and the sudo line
# that lets it read root's known-good state.
install(FILES packaging/nodediff-nrpe.cfg packaging/nodediff-nagios.cfg packaging/nodediff-icinga2.conf
  packaging/nodediff.sudoers DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
# The state's directory is its owner's alone by design (below).
install(FILES packaging/lintian-overrides RENAME nodediff DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides)

# The etc directory and the link to it are made at install time, because they
# depend on the prefix given then: /usr (as the Debian package installs) keeps
# its configuration in /etc itself, reached by an absolute link as Debian
# wants for a link between top-level directories; any other prefix keeps it
# in <prefix>/etc, reached by a relative link, so the tree can be moved. A
# nodediff.cfg that is a file of its own (from an install before etc), or a
# link of the sysop's to somewhere else, stays.
#
# The known-good state that -k keeps is data, not configuration: it lives in
# var/lib/nodediff/nodediff.sav (/var/lib/nodediff for /usr), reached by the
# nodediff.sav link beside the program in the same way. No state is
# installed; the first -k writes it, with its backup nodediff.bak beside it.
install(CODE [[
  # Makes dir, and the link name beside the program to target, unless a file
  # of the sysop's own (or a link of theirs to elsewhere) is there.
  function(nodediff_link_beside name dir target what)
    set(link "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/lib/nodediff/${name}")
    message(STATUS "Installing: $ENV{DESTDIR}${dir}")
    file(MAKE_DIRECTORY "$ENV{DESTDIR}${dir}")
    set(old "")
    if(IS_SYMLINK "${link}")
      file(READ_SYMLINK "${link}" old)
    endif()
    if((EXISTS "${link}" OR IS_SYMLINK "${link}") AND NOT old STREQUAL target)
      message(STATUS "Keeping the ${what}: ${link}")
    else()
      message(STATUS "Installing: ${link} -> ${target}")
      file(CREATE_LINK "${target}" "${link}" SYMBOLIC)
      set(CMAKE_INSTALL_MANIFEST_FILES ${CMAKE_INSTALL_MANIFEST_FILES} "${link}" PARENT_SCOPE)
    endif()
  endfunction()
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    nodediff_link_beside(nodediff.cfg "/etc/nodediff" "/etc/nodediff/nodediff.cfg" configuration)
    set(state_dir "/var/lib/nodediff")
    nodediff_link_beside(nodediff.sav "${state_dir}" "/var/lib/nodediff/nodediff.sav" "known-good state")
  else()
    nodediff_link_beside(nodediff.cfg "${CMAKE_INSTALL_PREFIX}/etc/nodediff" "../../etc/nodediff/nodediff.cfg"
      configuration)
    set(state_dir "${CMAKE_INSTALL_PREFIX}/var/lib/nodediff")
    nodediff_link_beside(nodediff.sav "${state_dir}" "../../var/lib/nodediff/nodediff.sav" "known-good state")
  endif()
  # The state holds every line of every node, passwords included: its
  # directory is its owner's alone, also where an earlier install made it
  # open to all.
  file(CHMOD "$ENV{DESTDIR}${state_dir}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
]])

set(CPACK_PACKAGE_CONTACT "nodediff developers <dev@nodediff.invalid>")
set(CPACK_GENERATOR "TGZ;DEB")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends names the C library version the binary needs, from dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[
For sysops of multi-node PCBoard bulletin-board installations. Every node
has its own PCBOARD.DAT, a text file of settings in which the line number
gives the meaning. nodediff reads the PCBOARD.DAT of every node named in
its configuration file in lock step and reports, line by line, where they
differ, each line with a one-line description of what that line holds.
It serves PCBoard up to version 15.21 and keeps the extra lines of later
versions.

The configuration is /etc/nodediff/nodediff.cfg; an example is in
/usr/share/doc/nodediff/examples/. The known-good state that -k keeps is
/var/lib/nodediff/nodediff.sav.]=])
# Moves a configuration from beside the program to /etc before the link
# would be unpacked over it; narrows the state's directory to its owner on
# install and upgrade; removes the known-good state on purge.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/preinst ${CMAKE_SOURCE_DIR}/packaging/postinst
  ${CMAKE_SOURCE_DIR}/packaging/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
