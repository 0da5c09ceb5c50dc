# Under wine, a standard output that the Linux shell sent to /dev/full
# reaches the program as a handle on which every WriteFile fails: the report
# is lost, and the run says so, with status 1 (2 with -s).
#   cmake -DRUNNER=... -DPREFIX=... -DPROGRAM=... -DWORK=... -P wine_lost_output_test.cmake
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/N1 ${WORK}/N2)
file(COPY_FILE ${PROGRAM} ${WORK}/NODEDIFF.EXE)
# A report of about 32 KiB, most of it the listing of the nodes (a line of
# about the length of WORK each): more than the program stages for one write
# of CR LF lines (16 KiB), within what it hands over at once (64 KiB), so
# that a failure of the first of two writes is seen alone.
string(LENGTH "${WORK}" length)
math(EXPR nodes "32768 / (${length} + 30)")
set(config "")
foreach(node RANGE 2 ${nodes})
  string(APPEND config "${node}:N1\\PCBOARD.DAT\r\n")
endforeach()
file(WRITE ${WORK}/NODEDIFF.CFG "1:N2\\PCBOARD.DAT\r\n${config}")
file(WRITE ${WORK}/N1/PCBOARD.DAT "SYSOP\r\nCOM1:\r\n")
file(WRITE ${WORK}/N2/PCBOARD.DAT "SYSOP\r\nCOM2:\r\n")
# A data file, empty: without one the summary's check is incomplete (status 2).
file(WRITE ${WORK}/NODEDIFF.DAT "")
# Wine itself, not cmake/wine-run, which collects the program's output
# before passing it on: the loader that cmake/wine-run (RUNNER) takes for
# the program, in the prefix it set up.
if(DEFINED ENV{NODEDIFF_WINEPREFIX})
  set(PREFIX $ENV{NODEDIFF_WINEPREFIX})
endif()
execute_process(COMMAND ${RUNNER} ${PREFIX} --loader ${PROGRAM} OUTPUT_VARIABLE wine OUTPUT_STRIP_TRAILING_WHITESPACE)

set(faults "")
execute_process(COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${PREFIX} WINEDEBUG=-all LANG=C.UTF-8 LC_ALL=C.UTF-8
    sh -c "exec \"$0\" NODEDIFF.EXE -a -s >report.txt" ${wine}
  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE status)
file(SIZE ${WORK}/report.txt size)
if(NOT status EQUAL 1 OR size LESS 20000 OR size GREATER 60000)
  message(FATAL_ERROR "the report to lose is ${size} bytes (status ${status}), not about 32 KiB")
endif()
# Without -s the message is as it always was; -s says why, as the system words it.
foreach(run "-a:1:" "-a -s:2: - [^\n]+")
  string(REPLACE ":" ";" run "${run}")
  list(GET run 0 switches)
  list(GET run 1 expected)
  list(LENGTH run parts)
  set(why "")
  if(parts GREATER 2)
    list(GET run 2 why)
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${PREFIX} WINEDEBUG=-all LANG=C.UTF-8 LC_ALL=C.UTF-8
      sh -c "exec \"$0\" NODEDIFF.EXE ${switches} >/dev/full" ${wine}
    WORKING_DIRECTORY ${WORK} ERROR_VARIABLE err RESULT_VARIABLE status)
  if(NOT status EQUAL expected)
    string(APPEND faults "  ${switches}: exit status ${status}, not ${expected}\n")
  endif()
  # (execute_process hands output over with each CR LF made LF.)
  if(NOT err MATCHES "^Fatal error - can't write to standard output${why}\n\\*\\*\\*  Abnormal program end  \\*\\*\\*\n$")
    string(APPEND faults "  ${switches}: standard error is not the lost output: ${err}\n")
  endif()
endforeach()
if(NOT faults STREQUAL "")
  message(FATAL_ERROR "the report sent to a full disk:\n${faults}")
endif()
