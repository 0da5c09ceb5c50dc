# The check that the shipped NODEDIFF.EXE loads on Windows XP SP3
# (cmake/check-xp-imports.cmake), run on objdump listings made up here: the
# listing of a program that XP loads passes, and each one thing that XP
# refuses fails it with its own reason.
#   cmake -DWORK=<empty directory> -P check_xp_imports_test.cmake
cmake_minimum_required(VERSION 3.20)
get_filename_component(root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
file(MAKE_DIRECTORY ${WORK})
# An objdump that shows the listing named as its program.
file(WRITE ${WORK}/objdump "#!/bin/sh\nexec cat \"$2\"\n")
file(CHMOD ${WORK}/objdump PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

set(tab "\t")
function(listing out magic subsystem major minor imports)
  set(${out} "
nodediff.exe:     file format pei-i386

Magic${tab}${tab}${tab}${magic}
MajorSubsystemVersion${tab}${major}
MinorSubsystemVersion${tab}${minor}
Subsystem${tab}${tab}${subsystem}

The Import Tables (interpreted .idata section contents)
 vma:            Hint    Time      Forward  DLL       First
                 Table   Stamp     Chain    Name      Thunk
 0006f000	0006f03c 00000000 00000000 0006f8b0 0006f1a0
${imports}" PARENT_SCOPE)
endfunction()
set(pe32 "010b${tab}(PE32)")
set(console "00000003${tab}(Windows CUI)")
set(kernel32 "
${tab}DLL Name: KERNEL32.dll
${tab}vma:  Hint/Ord Member-Name Bound-To
${tab}6f304${tab}  136  CloseHandle
")
set(msvcrt "
${tab}DLL Name: msvcrt.dll
${tab}vma:  Hint/Ord Member-Name Bound-To
${tab}6f626${tab}   58  __getmainargs
")

# name; the listing; what the check must say, or "" for a pass.
listing(loads "${pe32}" "${console}" 5 1 "${kernel32}${msvcrt}")
set(loads_says "")
listing(older_subsystem "${pe32}" "${console}" 4 0 "${kernel32}${msvcrt}")
set(older_subsystem_says "")
listing(vista_subsystem "${pe32}" "${console}" 6 0 "${kernel32}${msvcrt}")
set(vista_subsystem_says "subsystem version 6.00: XP loads 5.01 and lower")
listing(server2003_subsystem "${pe32}" "${console}" 5 2 "${kernel32}${msvcrt}")
set(server2003_subsystem_says "subsystem version 5.02: XP loads 5.01 and lower")
listing(no_subsystem_version "${pe32}" "${console}" "" "" "${kernel32}${msvcrt}")
set(no_subsystem_version_says "no subsystem version")
listing(pe32_plus "020b${tab}(PE32+)" "${console}" 5 1 "${kernel32}${msvcrt}")
set(pe32_plus_says "not a 32-bit program")
listing(gui "${pe32}" "00000002${tab}(Windows GUI)" 5 1 "${kernel32}${msvcrt}")
set(gui_says "not a console program")
listing(vista_function "${pe32}" "${console}" 5 1 "${kernel32}${tab}6f312${tab}  785  GetTickCount64\n${msvcrt}")
set(vista_function_says "imports GetTickCount64 from KERNEL32.dll, which is not on the list")
listing(listed_under_another_dll "${pe32}" "${console}" 5 1 "${kernel32}${tab}6f312${tab}   58  __getmainargs\n${msvcrt}")
set(listed_under_another_dll_says "imports __getmainargs from KERNEL32.dll, which is not on the list")
listing(other_dll "${pe32}" "${console}" 5 1 "${kernel32}${msvcrt}
${tab}DLL Name: USER32.dll
${tab}vma:  Hint/Ord Member-Name Bound-To
${tab}6f700${tab}  136  CloseHandle
")
set(other_dll_says "imports from USER32.dll: only KERNEL32.dll and msvcrt.dll are taken")
listing(compiler_dll "${pe32}" "${console}" 5 1 "${kernel32}${msvcrt}
${tab}DLL Name: libstdc++-6.dll
${tab}vma:  Hint/Ord Member-Name Bound-To
${tab}6f700${tab}  136  CloseHandle
")
set(compiler_dll_says "imports from libstdc\\+\\+-6.dll: only")
listing(by_ordinal "${pe32}" "${console}" 5 1 "${kernel32}${tab}6f312${tab}  <none> <none>\n${msvcrt}")
set(by_ordinal_says "an import of KERNEL32.dll that is not by name")
listing(no_imports "${pe32}" "${console}" 5 1 "")
set(no_imports_says "no imports found")

set(failures "")
foreach(case loads older_subsystem vista_subsystem server2003_subsystem no_subsystem_version pe32_plus gui
    vista_function listed_under_another_dll other_dll compiler_dll by_ordinal no_imports)
  file(WRITE ${WORK}/${case}.txt "${${case}}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${WORK}/objdump -DPROGRAM=${WORK}/${case}.txt
      -DEXPORTS=${root}/cmake/windows-xp-exports.txt -P ${root}/cmake/check-xp-imports.cmake
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  string(REGEX REPLACE "[ \t\n]+" " " said "${out}${err}")
  if("${${case}_says}" STREQUAL "")
    if(NOT status EQUAL 0)
      string(APPEND failures "${case}: refused a program that XP loads:${said}\n")
    endif()
  elseif(status EQUAL 0)
    string(APPEND failures "${case}: passed, but should have said \"${${case}_says}\"\n")
  elseif(NOT said MATCHES "${${case}_says}")
    string(APPEND failures "${case}: failed without saying \"${${case}_says}\":${said}\n")
  endif()
endforeach()
if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${failures}")
endif()
