# The Windows test suite, run under wine from ctest. Included from the tests
# block of CMakeLists.txt when building for Windows.

# GoogleTest from Debian's source package (googletest): no download.
set(NODEDIFF_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to build the Windows tests with")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${NODEDIFF_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# (GoogleTest 1.12 and later name GTest::gtest_main themselves.)
if(NOT TARGET GTest::gtest_main)
  add_library(GTest::gtest_main ALIAS gtest_main)
endif()
set(GTest_FOUND TRUE)

# Every Windows program of the tests runs under wine in a prefix of this
# build's own (NODEDIFF_WINEPREFIX overrides it at run time), which
# cmake/wine-run sets up on first use.
set(NODEDIFF_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
if(CMAKE_CROSSCOMPILING)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/cmake/wine-run ${NODEDIFF_WINEPREFIX})
endif()

function(nodediff_windows_tests)
  # Holds a file open without sharing, for the tests of files that cannot
  # be opened because another program has them.
  add_executable(hold_file tests/hold_file.cc)
  # wmain: the name arrives as Windows has it, in UTF-16.
  target_compile_options(hold_file PRIVATE -municode)
  target_link_options(hold_file PRIVATE -municode)
  add_dependencies(nodediff_tests hold_file)
  target_compile_definitions(nodediff_tests PRIVATE HOLD_FILE_BINARY="$<TARGET_FILE:hold_file>")
  # The build's own paths as the Windows programs see them: wine's drive Z:
  # is the Linux root.
  get_target_property(definitions nodediff_tests COMPILE_DEFINITIONS)
  list(TRANSFORM definitions REPLACE "=\"/" "=\"Z:/")
  set_target_properties(nodediff_tests PROPERTIES COMPILE_DEFINITIONS "${definitions}")

  # One process of wine per test; the listing is taken when ctest starts,
  # so that building needs no wine.
  gtest_discover_tests(nodediff_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
    PROPERTIES FIXTURES_REQUIRED wine TIMEOUT ${NODEDIFF_TEST_TIMEOUT})
  add_test(NAME EndToEndTime.DateLineIsInTheLocalTimeOfWindows
    COMMAND ${CMAKE_COMMAND} -DRUNNER=${CMAKE_SOURCE_DIR}/cmake/wine-run -DPREFIX=${NODEDIFF_WINEPREFIX}
            -DPROGRAM=$<TARGET_FILE:nodediff> -P ${CMAKE_SOURCE_DIR}/cmake/check-local-time.cmake)
  set_tests_properties(EndToEndTime.DateLineIsInTheLocalTimeOfWindows PROPERTIES FIXTURES_REQUIRED wine
    TIMEOUT ${NODEDIFF_TEST_TIMEOUT})
  if(NODEDIFF_SHIPPED_THREADS)
    # The program that ships loads on Windows XP SP3.
    add_test(NAME ShippedProgram.ImportsOnlyWhatWindowsXpExports
      COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DPROGRAM=$<TARGET_FILE:nodediff>
              -DEXPORTS=${CMAKE_SOURCE_DIR}/cmake/windows-xp-exports.txt -P ${CMAKE_SOURCE_DIR}/cmake/check-xp-imports.cmake)
    set_tests_properties(ShippedProgram.ImportsOnlyWhatWindowsXpExports PROPERTIES TIMEOUT 60
      PASS_REGULAR_EXPRESSION "PE32 console program, subsystem version 5\\.01, [0-9]+ imports, all exported by Windows XP SP3")
    # The check itself refuses what XP cannot load: the tests, built with the
    # posix flavour, import GetTickCount64 (Vista and later).
    add_test(NAME ShippedProgram.ImportCheckRefusesTheTestsWhichImportWhatXpLacks
      COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DPROGRAM=$<TARGET_FILE:nodediff_tests>
              -DEXPORTS=${CMAKE_SOURCE_DIR}/cmake/windows-xp-exports.txt -P ${CMAKE_SOURCE_DIR}/cmake/check-xp-imports.cmake)
    set_tests_properties(ShippedProgram.ImportCheckRefusesTheTestsWhichImportWhatXpLacks PROPERTIES TIMEOUT 60
      PASS_REGULAR_EXPRESSION "imports GetTickCount64 from KERNEL32\\.dll, which is not on the list")
  endif()
  # That check refuses each thing that would keep XP from loading a program.
  add_test(NAME ShippedProgram.ImportCheckRefusesWhatWindowsXpCannotLoad
    COMMAND ${CMAKE_COMMAND} -DWORK=${CMAKE_BINARY_DIR}/check-xp-imports-test
            -P ${CMAKE_SOURCE_DIR}/tests/check_xp_imports_test.cmake)
  set_tests_properties(ShippedProgram.ImportCheckRefusesWhatWindowsXpCannotLoad PROPERTIES TIMEOUT 60)
  add_test(NAME EndToEndWine.ReportAppendedByTheShellToANodeFileIsRefused
    COMMAND ${CMAKE_COMMAND} -DRUNNER=${CMAKE_SOURCE_DIR}/cmake/wine-run -DPREFIX=${NODEDIFF_WINEPREFIX} -DPROGRAM=$<TARGET_FILE:nodediff>
            -DWORK=${CMAKE_BINARY_DIR}/wine-stdout-node-file -P ${CMAKE_SOURCE_DIR}/tests/wine_stdout_node_file_test.cmake)
  set_tests_properties(EndToEndWine.ReportAppendedByTheShellToANodeFileIsRefused PROPERTIES FIXTURES_REQUIRED wine
    TIMEOUT ${NODEDIFF_TEST_TIMEOUT})
  add_test(NAME EndToEndWine.ReportThatCannotBeWrittenIsLostOutput
    COMMAND ${CMAKE_COMMAND} -DRUNNER=${CMAKE_SOURCE_DIR}/cmake/wine-run -DPREFIX=${NODEDIFF_WINEPREFIX} -DPROGRAM=$<TARGET_FILE:nodediff>
            -DWORK=${CMAKE_BINARY_DIR}/wine-lost-output -P ${CMAKE_SOURCE_DIR}/tests/wine_lost_output_test.cmake)
  set_tests_properties(EndToEndWine.ReportThatCannotBeWrittenIsLostOutput PROPERTIES FIXTURES_REQUIRED wine
    TIMEOUT ${NODEDIFF_TEST_TIMEOUT})
  # The runner itself, with a stand-in for wine: no prefix.
  add_test(NAME WineRun.OnlyAFailureOfWinesOwnIsRunOnceMore
    COMMAND ${CMAKE_COMMAND} -DRUNNER=${CMAKE_SOURCE_DIR}/cmake/wine-run -DWORK=${CMAKE_BINARY_DIR}/wine-run-test
            -P ${CMAKE_SOURCE_DIR}/tests/wine_run_test.cmake)
  set_tests_properties(WineRun.OnlyAFailureOfWinesOwnIsRunOnceMore PROPERTIES TIMEOUT 60)
  # The program's code is compiled for XP (CMakeLists.txt), so that what XP
  # lacks is not declared to it.
  add_library(windows_xp_declarations OBJECT tests/windows_xp_declarations.cc)
  target_compile_definitions(windows_xp_declarations PRIVATE $<TARGET_PROPERTY:nodediff_core,COMPILE_DEFINITIONS>)
  add_dependencies(nodediff_tests windows_xp_declarations)
  add_test(NAME wine.start COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --start)
  add_test(NAME wine.stop COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --stop)
  # A new prefix takes wine a while to make.
  set_tests_properties(wine.start PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
  set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine TIMEOUT ${NODEDIFF_TEST_TIMEOUT})
endfunction()
