# NIGHTLY.BAT, the batch file of the ZIP, run by cmd as Task Scheduler runs
# it, in C:\PCB of the wine prefix with the program that ships: it tells
# each ERRORLEVEL of -s (0, 1 and 2) by its own line and keeps the report,
# the reason of a failure included. README.TXT shows the same batch file.
#   cmake -DRUNNER=... -DPREFIX=... -DPROGRAM=... -DBATCH=.../NIGHTLY.BAT -DREADME=.../README.TXT
#         -DDATA=.../nodediff.dat -DWORK=... -P wine_nightly_bat_test.cmake
cmake_minimum_required(VERSION 3.20)
if(DEFINED ENV{NODEDIFF_WINEPREFIX})
  set(PREFIX $ENV{NODEDIFF_WINEPREFIX})
endif()
set(faults "")

# The bytes of path in *var, each as two hex digits and a blank: file(READ)
# of a text leaves its CRs out.
function(read_bytes path var)
  file(READ ${path} hex HEX)
  string(REGEX REPLACE "(..)" "\\1 " hex "${hex}")
  set(${var} " ${hex}" PARENT_SCOPE)
endfunction()
function(bytes_of text var)
  string(HEX "${text}" hex)
  string(REGEX REPLACE "(..)" "\\1 " hex "${hex}")
  set(${var} " ${hex}" PARENT_SCOPE)
endfunction()

# The ZIP's copy: DOS text, every line ending in CR LF (cmd finds a label
# of a batch file in LF alone only by luck).
read_bytes(${BATCH} bytes)
string(REPLACE " 0d 0a " " " bare "${bytes}")
if(bare MATCHES " 0[ad] " OR NOT bytes MATCHES " 0d 0a $")
  string(APPEND faults "  ${BATCH} does not end every line in CR LF\n")
endif()
file(READ ${BATCH} batch)
# README.TXT shows it line for line, each indented by two blanks.
file(READ ${README} readme)
string(REPLACE "\r\n" "\n" readme "${readme}")
string(REPLACE "\r\n" "\n" shown "${batch}")
string(REGEX REPLACE "([^\n]*)\n" "  \\1\n" shown "${shown}")
string(FIND "${readme}" "\n\n${shown}\n" at)
if(at EQUAL -1)
  string(APPEND faults "  ${README} does not show the batch file as it is:\n${shown}\n")
endif()

set(pcb ${PREFIX}/drive_c/PCB)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${RUNNER} ${PREFIX} --loader ${PROGRAM} OUTPUT_VARIABLE wine OUTPUT_STRIP_TRAILING_WHITESPACE)
# name: the node files; expected: the line on the console, and what
# NODEDIFF.TXT must hold.
function(nightly name node1 node2 line report)
  file(REMOVE_RECURSE ${pcb})
  file(MAKE_DIRECTORY ${pcb}/NODE1 ${pcb}/NODE2)
  file(COPY_FILE ${PROGRAM} ${pcb}/NODEDIFF.EXE)
  file(COPY_FILE ${DATA} ${pcb}/NODEDIFF.DAT)
  file(COPY_FILE ${BATCH} ${pcb}/NIGHTLY.BAT)
  file(WRITE ${pcb}/NODEDIFF.CFG "1:C:\\PCB\\NODE1\\PCBOARD.DAT\r\n2:C:\\PCB\\NODE2\\PCBOARD.DAT\r\n")
  file(WRITE ${pcb}/NODE1/PCBOARD.DAT "${node1}")
  if(NOT node2 STREQUAL "<none>")
    file(WRITE ${pcb}/NODE2/PCBOARD.DAT "${node2}")
  endif()
  # By its full name from another directory of drive C:, as Task Scheduler
  # starts it: the batch file goes to C:\PCB itself.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${PREFIX} WINEDEBUG=-all LANG=C.UTF-8 LC_ALL=C.UTF-8
      ${wine} cmd /c "C:\\PCB\\NIGHTLY.BAT"
    WORKING_DIRECTORY ${PREFIX}/drive_c/windows
    OUTPUT_FILE ${WORK}/console ERROR_VARIABLE err RESULT_VARIABLE status)
  read_bytes(${WORK}/console out)
  bytes_of("${line}\r\n" expected)
  if(NOT out STREQUAL expected)
    file(READ ${WORK}/console shown)
    string(APPEND faults "  ${name}: the console shows '${shown}' (${out}; errors '${err}'), not '${line}' and CR LF\n")
  endif()
  if(EXISTS ${pcb}/NODEDIFF.TXT)
    file(READ ${pcb}/NODEDIFF.TXT kept)
    string(REPLACE "\r" "" kept "${kept}")
    if(NOT kept MATCHES "${report}")
      string(APPEND faults "  ${name}: NODEDIFF.TXT does not hold '${report}':\n${kept}\n")
    endif()
  else()
    string(APPEND faults "  ${name}: no NODEDIFF.TXT\n")
  endif()
  set(faults "${faults}" PARENT_SCOPE)
endfunction()

nightly("ERRORLEVEL 0, the nodes alike" "SYSOP\r\nCOM1:\r\n" "SYSOP\r\nCOM1:\r\n"
  "All nodes are set up alike."
  "Summary - unexpected differences: 0,[^\n]*\n\n\\*\\*\\*  Compare completed  \\*\\*\\*\n$")
nightly("ERRORLEVEL 1, a line differs" "SYSOP\r\nCOM1:\r\n" "SYSOP\r\nCOM2:\r\n"
  "The nodes differ or drifted: see C:\\PCB\\NODEDIFF.TXT"
  "Line mismatch - line 2\n.*Summary - unexpected differences: 1,")
nightly("ERRORLEVEL 2, a node file missing" "SYSOP\r\nCOM1:\r\n" "<none>"
  "NODEDIFF could not compare the nodes: see C:\\PCB\\NODEDIFF.TXT"
  "^Fatal error - can't open PCBOARD.DAT file - 'C:\\\\PCB\\\\NODE2\\\\PCBOARD.DAT' - [^\n]+\n")
file(REMOVE_RECURSE ${pcb})

if(NOT faults STREQUAL "")
  message(FATAL_ERROR "NIGHTLY.BAT:\n${faults}")
endif()
