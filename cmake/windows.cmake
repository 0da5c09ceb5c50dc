# The Windows program: what only its build does. Included from
# CMakeLists.txt when building for Windows.

# The ZIP for sysops (cpack): NODEDIFF.EXE with NODEDIFF.DAT beside it, an
# example configuration under a name that unzipping can never write over a
# sysop's own NODEDIFF.CFG, README.TXT, and the manual page as MANUAL.TXT,
# formatted from doc/nodediff.1 when the ZIP is made (cmake/manual-text.cmake,
# which needs groff). All text in CR LF, as DOS and Notepad want it, whatever
# line ends the checkout has.
#
# nodediff-<version>-win32.zip holds the 32-bit program that ships; a 64-bit
# build makes a win64 ZIP.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(CPACK_PACKAGE_FILE_NAME "nodediff-${CPACK_PACKAGE_VERSION}-win32")
else()
  set(CPACK_PACKAGE_FILE_NAME "nodediff-${CPACK_PACKAGE_VERSION}-win64")
endif()
set(CPACK_GENERATOR ZIP)
# The files at the top of the ZIP: unzipped into C:\PCB they are in place.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)

# Where the program is made by a build of its own (cmake/shipped-build.cmake),
# that build installs it, and the ZIP is made of what it installs.
get_target_property(NODEDIFF_PROGRAM_IMPORTED nodediff IMPORTED)
if(NODEDIFF_PROGRAM_IMPORTED)
  return()
endif()

# The program's name and version for Explorer's properties, and its
# application manifest, as resources built by the toolchain's windres. The
# numbers are the version's: 15.21a is 15,21,0,0.
enable_language(RC)
if(NOT NODEDIFF_VERSION MATCHES "^([0-9]+)\\.([0-9]+)")
  message(FATAL_ERROR "NODEDIFF_VERSION ${NODEDIFF_VERSION} does not begin with two numbers")
endif()
set(NODEDIFF_VERSION_NUMBERS "${CMAKE_MATCH_1},${CMAKE_MATCH_2},0,0")
set(NODEDIFF_MANIFEST ${CMAKE_SOURCE_DIR}/packaging/windows/nodediff.manifest)
configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/nodediff.rc.in ${CMAKE_BINARY_DIR}/nodediff.rc @ONLY)
target_sources(nodediff PRIVATE ${CMAKE_BINARY_DIR}/nodediff.rc)
# windres does not tell the build of the file that the resources take in.
set_source_files_properties(${CMAKE_BINARY_DIR}/nodediff.rc PROPERTIES OBJECT_DEPENDS ${NODEDIFF_MANIFEST})

set(NODEDIFF_ZIP_DIR ${CMAKE_BINARY_DIR}/zip)
# NIGHTLY.BAT is the batch file that README.TXT shows for a check every night.
foreach(pair "data/nodediff.dat:NODEDIFF.DAT" "packaging/EXAMPLE.CFG:EXAMPLE.CFG" "packaging/README.TXT:README.TXT"
    "packaging/NIGHTLY.BAT:NIGHTLY.BAT")
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 target)
  configure_file(${CMAKE_SOURCE_DIR}/${source} ${NODEDIFF_ZIP_DIR}/${target} COPYONLY)
  file(READ ${NODEDIFF_ZIP_DIR}/${target} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${NODEDIFF_ZIP_DIR}/${target} "${text}")
  install(FILES ${NODEDIFF_ZIP_DIR}/${target} DESTINATION .)
endforeach()
install(CODE "
  set(PAGE \"${CMAKE_SOURCE_DIR}/doc/nodediff.1\")
  set(OUT \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/MANUAL.TXT\")
  include(\"${CMAKE_SOURCE_DIR}/cmake/manual-text.cmake\")
")
# Installed as a target, so that it is stripped, then given the DOS name.
install(TARGETS nodediff RUNTIME DESTINATION .)
install(CODE [[
  file(RENAME "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/nodediff.exe" "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/NODEDIFF.EXE")
]])
