# Checks that PROGRAM is a program that Windows XP SP3 loads: a 32-bit
# (PE32) console program of subsystem version 5.01 or lower that imports
# from KERNEL32.dll and msvcrt.dll alone, and from them only functions on the
# list EXPORTS (cmake/windows-xp-exports.txt) of what XP SP3 exports. A
# function missing from a system DLL is not an error that Windows reports
# when the program calls it: the program does not start at all.
#   cmake -DOBJDUMP=... -DPROGRAM=... -DEXPORTS=... -P check-xp-imports.cmake
cmake_minimum_required(VERSION 3.20)
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE dump ERROR_VARIABLE error RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${PROGRAM} failed: ${error}")
endif()

set(faults "")
if(NOT dump MATCHES "\nMagic[ \t]+010b[ \t]+\\(PE32\\)")
  string(APPEND faults "  not a 32-bit program (PE32)\n")
endif()
if(NOT dump MATCHES "\nSubsystem[ \t]+00000003[ \t]+\\(Windows CUI\\)")
  string(APPEND faults "  not a console program\n")
endif()
if(dump MATCHES "\nMajorSubsystemVersion[ \t]+([0-9]+)\nMinorSubsystemVersion[ \t]+([0-9]+)")
  math(EXPR version "${CMAKE_MATCH_1} * 100 + ${CMAKE_MATCH_2}")
  # Written as Windows versions are: XP is 5.01, not 5.1.
  set(subsystem "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}")
  if(CMAKE_MATCH_2 LESS 10)
    set(subsystem "${CMAKE_MATCH_1}.0${CMAKE_MATCH_2}")
  endif()
  if(version GREATER 501)
    string(APPEND faults "  subsystem version ${subsystem}: XP loads 5.01 and lower\n")
  endif()
else()
  string(APPEND faults "  no subsystem version\n")
endif()

# "DLL Function" per line; # begins a comment.
file(STRINGS ${EXPORTS} entries REGEX "^[^#]")
set(allowed "")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "^([^ \t]+)[ \t]+([^ \t]+)[ \t]*$" "\\1;\\2" fields "${entry}")
  list(LENGTH fields n)
  if(NOT n EQUAL 2)
    message(FATAL_ERROR "${EXPORTS}: not a DLL and a function: ${entry}")
  endif()
  list(GET fields 0 dll)
  list(GET fields 1 function)
  string(TOLOWER "${dll}" dll)
  list(APPEND allowed "${dll}:${function}")
endforeach()

# The import tables, as objdump shows them:
#   DLL Name: KERNEL32.dll
#   vma:  Hint/Ord Member-Name Bound-To
#   692fc	  136  CloseHandle
# Brackets and semicolons would upset the lists below; no import has them.
string(REGEX REPLACE "[][;]" " " dump "${dump}")
string(REPLACE "\n" ";" lines "${dump}")
set(dll "")
set(imports 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^\tDLL Name: (.+)$")
    set(dll "${CMAKE_MATCH_1}")
    string(TOLOWER "${dll}" key)
    if(NOT key STREQUAL "kernel32.dll" AND NOT key STREQUAL "msvcrt.dll")
      string(APPEND faults "  imports from ${dll}: only KERNEL32.dll and msvcrt.dll are taken (link statically)\n")
    endif()
  elseif(line STREQUAL "")
    set(dll "")
  elseif(NOT dll STREQUAL "" AND line MATCHES "^\t[0-9a-f]+\t")
    if(line MATCHES "^\t[0-9a-f]+\t +[0-9]+ +([A-Za-z0-9_@?$]+)$")
      set(function "${CMAKE_MATCH_1}")
      math(EXPR imports "${imports} + 1")
      if(NOT "${key}:${function}" IN_LIST allowed)
        string(APPEND faults "  imports ${function} from ${dll}, which is not on the list of what Windows XP SP3 exports\n")
      endif()
    else()
      string(APPEND faults "  an import of ${dll} that is not by name: ${line}\n")
    endif()
  endif()
endforeach()
if(imports EQUAL 0)
  string(APPEND faults "  no imports found in the output of ${OBJDUMP} -p\n")
endif()

if(NOT faults STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} would not load on Windows XP SP3:\n${faults}"
    "A new import is added to ${EXPORTS} once it is certain that Windows XP SP3 has it.")
endif()
message(STATUS "${PROGRAM}: PE32 console program, subsystem version ${subsystem}, ${imports} imports, all exported by Windows XP SP3")
