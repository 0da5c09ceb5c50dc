# Runs the Windows program (PROGRAM, under RUNNER and PREFIX: cmake/wine-run)
# with the time zone of Tokyo and of UTC and checks that the date lines are
# nine hours apart: the date line is in the local time Windows gives the
# program. Wine takes a process's Windows time zone from TZ.
#   cmake -DRUNNER=... -DPREFIX=... -DPROGRAM=... -P wine_local_time_test.cmake
function(minute_of_day tz result)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=${tz} ${RUNNER} ${PREFIX} ${PROGRAM} -?
                  OUTPUT_VARIABLE out ERROR_QUIET)
  if(NOT out MATCHES "Date/time of compare run = ... ... [0-9][0-9] ([0-9][0-9]):([0-9][0-9]):")
    message(FATAL_ERROR "no date line in the output with TZ=${tz}:\n${out}")
  endif()
  set(hour ${CMAKE_MATCH_1})
  set(minute ${CMAKE_MATCH_2})
  # Plain numbers for math(), without a leading zero.
  string(REGEX REPLACE "^0(.)" "\\1" hour "${hour}")
  string(REGEX REPLACE "^0(.)" "\\1" minute "${minute}")
  math(EXPR minutes "${hour} * 60 + ${minute}")
  set(${result} ${minutes} PARENT_SCOPE)
endfunction()

foreach(attempt 1 2 3)
  minute_of_day(UTC utc)
  minute_of_day(Asia/Tokyo tokyo)
  math(EXPR apart "(${tokyo} - ${utc} + 1440) % 1440")
  # Another try when a minute ticked between the two runs.
  math(EXPR ticked "${apart} % 60")
  if(ticked EQUAL 0)
    break()
  endif()
endforeach()
if(NOT apart EQUAL 540)
  message(FATAL_ERROR "Tokyo is ${apart} minutes after UTC in the date lines, not 540")
endif()
