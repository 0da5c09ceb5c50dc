# The runner of the Windows programs (cmake/wine-run) makes a run once more
# only when wine itself failed, and the log says so: here it runs a stand-in
# for wine, put first on PATH, that ends each run as a case asks (its first
# run, and every later one).
#   cmake -DRUNNER=cmake/wine-run -DWORK=<scratch directory> -P wine_run_test.cmake
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/bin)

# The stand-in is called as wine-run calls wine: "wine64 CASE", or to set
# the prefix up ("wine64 wineboot"), and so is wineserver. It counts its runs of
# a case in WORK/<case>.runs. GoogleTest's lines end in CR LF under wine.
file(WRITE ${WORK}/bin/wineserver "#!/bin/sh\nexit 0\n")
file(WRITE ${WORK}/bin/wine64 [=[#!/bin/sh
# wineboot makes the prefix.
if [ "$1" = wineboot ]; then mkdir -p "$WINEPREFIX"; exit 0; fi
runs=$WORK/$1.runs
echo run >>"$runs"
run=$(wc -l <"$runs")
passed() {
  printf '[----------] 1 test from A (0 ms total)\r\n\r\n'
  printf '[==========] 1 test from 1 test suite ran. (0 ms total)\r\n[  PASSED  ] 1 test.\r\n'
}
failed() {
  printf '[==========] 1 test from 1 test suite ran. (0 ms total)\r\n[  PASSED  ] 0 tests.\r\n'
  printf '[  FAILED  ] 1 test, listed below:\r\n[  FAILED  ] A.B\r\n\r\n 1 FAILED TEST\r\n'
}
crash() { kill -SEGV $$; }
case "$1:$run" in
  passed-then-crash:1) passed; crash ;;
  passed-then-crash:*) passed; echo second; exit 0 ;;
  passed-then-crash-twice:*) passed; crash ;;
  crash-before-result:*) printf '[ RUN      ] A.B\r\n'; crash ;;
  failed-then-crash:*) failed; crash ;;
  failed:*) failed; exit 1 ;;
  skipped-then-crash:1) passed; printf '[  SKIPPED ] 1 test, listed below:\r\n[  SKIPPED ] A.C\r\n'; crash ;;
  skipped-then-crash:*) passed; echo second; exit 0 ;;
  output-then-crash:*) echo "NODEDIFF - Version"; crash ;;
  loader-failure:1) echo "Inconsistency detected by ld.so: dl-fini.c: 87: _dl_fini: Assertion failed!" >&2; exit 127 ;;
  loader-failure:*) echo second; exit 0 ;;
  silent-failure:1) exit 1 ;;
  silent-failure:*) echo second; exit 0 ;;
  program-status-127:*) echo partial; echo "the program's own complaint" >&2; exit 127 ;;
  passed:*) passed; exit 0 ;;
esac
]=])
file(CHMOD ${WORK}/bin/wine64 ${WORK}/bin/wineserver PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

# case; the runs wine-run makes; its status; what its standard output ends
# with; whether its standard error notes a run made once more.
set(cases
  "passed-then-crash|2|0|second"
  "passed-then-crash-twice|2|139|1 test."
  "crash-before-result|1|139|A.B"
  "failed-then-crash|1|139|1 FAILED TEST"
  "failed|1|1|1 FAILED TEST"
  "skipped-then-crash|2|0|second"
  "output-then-crash|1|139|Version"
  "loader-failure|2|0|second"
  "silent-failure|2|0|second"
  "program-status-127|1|127|partial"
  "passed|1|0|1 test.")
set(failures "")
foreach(entry IN LISTS cases)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 case)
  list(GET fields 1 runs)
  list(GET fields 2 expected_status)
  list(GET fields 3 expected_end)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env PATH=${WORK}/bin:$ENV{PATH} WORK=${WORK}
      ${RUNNER} ${WORK}/prefix ${case}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  file(STRINGS ${WORK}/${case}.runs made)
  list(LENGTH made made)
  string(REGEX REPLACE "[\r\n]+$" "" out "${out}")
  set(noted FALSE)
  if(err MATCHES "wine-run: [^\n]*: running ${case} once more")
    set(noted TRUE)
  endif()
  set(fault "")
  if(NOT made EQUAL runs)
    string(APPEND fault " ran ${made} times, not ${runs};")
  endif()
  if(NOT status EQUAL expected_status)
    string(APPEND fault " status ${status}, not ${expected_status};")
  endif()
  string(LENGTH "${expected_end}" length)
  string(LENGTH "${out}" out_length)
  set(end "")
  if(out_length GREATER_EQUAL length)
    math(EXPR from "${out_length} - ${length}")
    string(SUBSTRING "${out}" ${from} ${length} end)
  endif()
  if(NOT end STREQUAL expected_end)
    string(APPEND fault " output ends '${end}', not '${expected_end}';")
  endif()
  if(runs EQUAL 2 AND NOT noted)
    string(APPEND fault " no note of the second run;")
  elseif(runs EQUAL 1 AND noted)
    string(APPEND fault " a note of a second run that was not made;")
  endif()
  if(NOT fault STREQUAL "")
    string(APPEND failures "${case}:${fault}\n  stdout: ${out}\n  stderr: ${err}\n")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${failures}")
endif()
