# Under wine, a standard output that the Linux shell redirected reaches the
# program as a handle with no volume, whose file only its index tells (asked
# of ntdll, looked up at run time: the program imports only what XP's
# KERNEL32 and msvcrt export). The report appended by the shell to a node
# file must still be refused and the file kept.
#   cmake -DRUNNER=... -DPREFIX=... -DPROGRAM=... -DWORK=... -P wine_stdout_node_file_test.cmake
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/N1 ${WORK}/N2)
file(COPY_FILE ${PROGRAM} ${WORK}/NODEDIFF.EXE)
file(WRITE ${WORK}/NODEDIFF.CFG "1:N1\\PCBOARD.DAT\r\n2:N2\\PCBOARD.DAT\r\n")
file(WRITE ${WORK}/N1/PCBOARD.DAT "SYSOP\r\nCOM1:\r\n")
set(node2 "SYSOP\r\nCOM2:\r\n")
file(WRITE ${WORK}/N2/PCBOARD.DAT "${node2}")
# Wine itself, not cmake/wine-run, which collects the program's output
# before passing it on: the loader that cmake/wine-run (RUNNER) takes for
# the program, in the prefix it set up.
if(DEFINED ENV{NODEDIFF_WINEPREFIX})
  set(PREFIX $ENV{NODEDIFF_WINEPREFIX})
endif()
execute_process(COMMAND ${RUNNER} ${PREFIX} --loader ${PROGRAM} OUTPUT_VARIABLE wine OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${PREFIX} WINEDEBUG=-all LANG=C.UTF-8 LC_ALL=C.UTF-8
    sh -c "exec \"$0\" NODEDIFF.EXE -a >>N2/PCBOARD.DAT" ${wine}
  WORKING_DIRECTORY ${WORK} ERROR_VARIABLE err RESULT_VARIABLE status)
# Compared byte for byte.
file(READ ${WORK}/N2/PCBOARD.DAT now HEX)
file(WRITE ${WORK}/node2 "${node2}")
file(READ ${WORK}/node2 node2 HEX)
set(faults "")
if(NOT status EQUAL 1)
  string(APPEND faults "  exit status ${status}, not 1\n")
endif()
if(NOT err MATCHES "Fatal error - standard output is the PCBOARD.DAT file - '[^']*N2\\\\PCBOARD\\.DAT'")
  string(APPEND faults "  standard error is not the refusal: ${err}\n")
endif()
if(NOT now STREQUAL node2)
  string(APPEND faults "  N2\\PCBOARD.DAT holds ${now}, not the node's own ${node2}\n")
endif()
if(NOT faults STREQUAL "")
  message(FATAL_ERROR "the report appended to a node file by the shell:\n${faults}")
endif()
