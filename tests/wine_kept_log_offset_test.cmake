# Runs -k of the Windows program (PROGRAM, under RUNNER and PREFIX:
# cmake/wine-run) with the time zone of India (five and a half hours ahead
# of UTC all year) and checks the offset that the first line of the log of
# kept states gives: the local time Windows gives the program, against UTC.
# Wine takes a process's Windows time zone from TZ.
#   cmake -DRUNNER=... -DPREFIX=... -DPROGRAM=... -DWORK=... -P wine_kept_log_offset_test.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/N1 ${WORK}/N2)
file(COPY ${PROGRAM} DESTINATION ${WORK})
get_filename_component(name ${PROGRAM} NAME)
file(WRITE ${WORK}/nodediff.CFG "1:N1\\PCBOARD.DAT\r\n2:N2\\PCBOARD.DAT\r\n")
file(WRITE ${WORK}/N1/PCBOARD.DAT "SYSOP\r\n")
file(WRITE ${WORK}/N2/PCBOARD.DAT "SYSOP\r\n")
# -k keeps no state without a data file it can read.
file(WRITE ${WORK}/nodediff.DAT "Sysop name\r\n")
foreach(zone "Asia/Kolkata:+0530" "UTC:+0000")
  string(REPLACE ":" ";" parts "${zone}")
  list(GET parts 0 tz)
  list(GET parts 1 offset)
  file(REMOVE ${WORK}/nodediff.LOG ${WORK}/nodediff.SAV ${WORK}/nodediff.BAK)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=${tz} ${RUNNER} ${PREFIX} ${WORK}/${name} -k
                  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT EXISTS ${WORK}/nodediff.LOG)
    message(FATAL_ERROR "-k with TZ=${tz} ended with ${status} and no log:\n${err}")
  endif()
  file(READ ${WORK}/nodediff.LOG log)
  if(NOT log MATCHES "^[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9] \\${offset} kept by ")
    message(FATAL_ERROR "the log with TZ=${tz} does not begin with the offset ${offset}:\n${log}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
