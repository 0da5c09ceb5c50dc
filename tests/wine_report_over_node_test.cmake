# Under wine, a node file replaced by the report during the compare
# (`ln -f REPORT N2/PCBOARD.DAT` while the report goes to REPORT) ends the
# run at the next line with "can't reopen", as on Linux: with standard output
# a Linux file as the shell hands it to wine, which gives its handle no
# volume, and as `wine cmd /c` opens it. The report is written to by then,
# so nothing that a write changes may tell its file.
#   cmake -DRUNNER=... -DPREFIX=... -DPROGRAM=... -DWORK=... -P wine_report_over_node_test.cmake
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(COPY_FILE ${PROGRAM} ${WORK}/NODEDIFF.EXE)
# Wine itself, not cmake/wine-run, which collects the program's output
# before passing it on: the loader that cmake/wine-run (RUNNER) takes for
# the program, in the prefix it set up.
if(DEFINED ENV{NODEDIFF_WINEPREFIX})
  set(PREFIX $ENV{NODEDIFF_WINEPREFIX})
endif()
execute_process(COMMAND ${RUNNER} ${PREFIX} --loader ${PROGRAM} OUTPUT_VARIABLE wine OUTPUT_STRIP_TRAILING_WHITESPACE)

# Ten thousand equal lines listed with -a: the report's first bytes reach
# it about 600 lines in, once the load has ended (the listing waits until
# then) and the output buffer has filled, so the compare has begun; the run
# would go on for seconds under wine (a line of normal mode costs two opens
# and two identity queries). The node file is then replaced in one rename,
# so that no reopen finds it missing. A run that reads its report back as
# node 2 never ends, its report always ahead of what it reads: the file-size
# limit (2 MiB, in blocks of 512 bytes) stops it there.
string(REPEAT "SYSOP\r\n" 10000 node)
set(replace [=[
ulimit -f 4096
"$@" &
pid=$!
while [ ! -s REPORT ] && kill -0 $pid 2>/dev/null; do sleep 0.01; done
ln REPORT N2/LINK && mv -f N2/LINK N2/PCBOARD.DAT
wait $pid
]=])
set(faults "")
foreach(route shell cmd)
  file(REMOVE_RECURSE ${WORK}/N1 ${WORK}/N2 ${WORK}/REPORT ${WORK}/ERR)
  file(WRITE ${WORK}/NODEDIFF.CFG "1:N1\\PCBOARD.DAT\r\n2:N2\\PCBOARD.DAT\r\n")
  file(WRITE ${WORK}/N1/PCBOARD.DAT "${node}")
  file(WRITE ${WORK}/N2/PCBOARD.DAT "${node}")
  if(route STREQUAL "shell")
    set(run sh -c "exec \"$0\" NODEDIFF.EXE -a >REPORT 2>ERR" ${wine})
  else()
    set(run ${wine} cmd /c "NODEDIFF.EXE -a >REPORT 2>ERR")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${PREFIX} WINEDEBUG=-all LANG=C.UTF-8 LC_ALL=C.UTF-8
      sh -c "${replace}" replace ${run}
    WORKING_DIRECTORY ${WORK} RESULT_VARIABLE status)
  file(READ ${WORK}/ERR err)
  file(SIZE ${WORK}/REPORT size)
  if(NOT status EQUAL 1)
    string(APPEND faults "  ${route}: exit status ${status}, not 1\n")
  endif()
  # (file(READ) gives each CR LF as LF.)
  if(NOT err MATCHES "^Fatal error - can't reopen PCBOARD.DAT file - '[^']*\\\\N2\\\\PCBOARD\\.DAT'\n\\*\\*\\*  Abnormal program end  \\*\\*\\*\n$")
    string(APPEND faults "  ${route}: standard error is not the failed reopen: ${err}\n")
  endif()
  # What was written before the replacement and nothing more: a few blocks
  # of the output buffer (64 KiB).
  if(size GREATER 524288)
    string(APPEND faults "  ${route}: the report has grown to ${size} bytes\n")
  endif()
endforeach()
if(NOT faults STREQUAL "")
  message(FATAL_ERROR "a node file replaced by the report during the compare:\n${faults}")
endif()
