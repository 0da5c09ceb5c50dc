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
  # The tests read the shipped program's version information as Explorer
  # does; the program itself imports nothing of version.dll.
  target_link_libraries(nodediff_tests PRIVATE version)
  get_target_property(definitions nodediff_tests COMPILE_DEFINITIONS)
  list(TRANSFORM definitions REPLACE "=\"/" "=\"Z:/")
  set_target_properties(nodediff_tests PROPERTIES COMPILE_DEFINITIONS "${definitions}")

  # One process of wine per test; the listing is taken when ctest starts,
  # so that building needs no wine.
  gtest_discover_tests(nodediff_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
    PROPERTIES FIXTURES_REQUIRED wine TIMEOUT ${NODEDIFF_TEST_TIMEOUT})
  set(wine_run ${CMAKE_SOURCE_DIR}/cmake/wine-run)
  nodediff_add_test(EndToEndTime.DateLineIsInTheLocalTimeOfWindows
    COMMAND ${CMAKE_COMMAND} -DRUNNER=${wine_run} -DPREFIX=${NODEDIFF_WINEPREFIX}
            -DPROGRAM=$<TARGET_FILE:nodediff> -P ${CMAKE_SOURCE_DIR}/tests/wine_local_time_test.cmake
    PROPERTIES FIXTURES_REQUIRED wine)
  nodediff_add_test(EndToEndKeptLog.FirstLineHasTheOffsetFromUtcOfWindowsTimeZone
    COMMAND ${CMAKE_COMMAND} -DRUNNER=${wine_run} -DPREFIX=${NODEDIFF_WINEPREFIX}
            -DPROGRAM=$<TARGET_FILE:nodediff> -DWORK=${CMAKE_BINARY_DIR}/kept-log-offset-test
            -P ${CMAKE_SOURCE_DIR}/tests/wine_kept_log_offset_test.cmake
    PROPERTIES FIXTURES_REQUIRED wine)
  if(NODEDIFF_SHIPPED_THREADS)
    # The program that ships loads on Windows XP SP3.
    nodediff_add_test(ShippedProgram.ImportsOnlyWhatWindowsXpExports
      COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DPROGRAM=$<TARGET_FILE:nodediff>
              -DEXPORTS=${CMAKE_SOURCE_DIR}/cmake/windows-xp-exports.txt -P ${CMAKE_SOURCE_DIR}/cmake/check-xp-imports.cmake
      TIMEOUT 60
      PROPERTIES PASS_REGULAR_EXPRESSION
        "PE32 console program, subsystem version 5\\.01, [0-9]+ imports, all exported by Windows XP SP3")
  endif()
  # That check refuses each thing that would keep XP from loading a program.
  nodediff_add_test(ShippedProgram.ImportCheckRefusesWhatWindowsXpCannotLoad
    COMMAND ${CMAKE_COMMAND} -DWORK=${CMAKE_BINARY_DIR}/check-xp-imports-test
            -P ${CMAKE_SOURCE_DIR}/tests/check_xp_imports_test.cmake
    TIMEOUT 60)
  nodediff_add_test(EndToEndWine.ReportAppendedByTheShellToANodeFileIsRefused
    COMMAND ${CMAKE_COMMAND} -DRUNNER=${wine_run} -DPREFIX=${NODEDIFF_WINEPREFIX} -DPROGRAM=$<TARGET_FILE:nodediff>
            -DWORK=${CMAKE_BINARY_DIR}/wine-stdout-node-file -P ${CMAKE_SOURCE_DIR}/tests/wine_stdout_node_file_test.cmake
    PROPERTIES FIXTURES_REQUIRED wine)
  nodediff_add_test(EndToEndWine.NodeFileReplacedByTheReportDuringTheCompareCannotBeReopened
    COMMAND ${CMAKE_COMMAND} -DRUNNER=${wine_run} -DPREFIX=${NODEDIFF_WINEPREFIX} -DPROGRAM=$<TARGET_FILE:nodediff>
            -DWORK=${CMAKE_BINARY_DIR}/wine-report-over-node -P ${CMAKE_SOURCE_DIR}/tests/wine_report_over_node_test.cmake
    PROPERTIES FIXTURES_REQUIRED wine)
  nodediff_add_test(EndToEndWine.ReportThatCannotBeWrittenIsLostOutput
    COMMAND ${CMAKE_COMMAND} -DRUNNER=${wine_run} -DPREFIX=${NODEDIFF_WINEPREFIX} -DPROGRAM=$<TARGET_FILE:nodediff>
            -DWORK=${CMAKE_BINARY_DIR}/wine-lost-output -P ${CMAKE_SOURCE_DIR}/tests/wine_lost_output_test.cmake
    PROPERTIES FIXTURES_REQUIRED wine)
  # The ZIP's texts are made by the build that installs the program.
  set(zip_dir ${CMAKE_BINARY_DIR}/zip)
  if(NODEDIFF_SHIPPED_THREADS)
    set(zip_dir ${NODEDIFF_SHIPPED_DIR}/zip)
  endif()
  nodediff_add_test(ZipNightlyBatch.TellsEachErrorlevelOfTheSummaryAndKeepsTheReport
    COMMAND ${CMAKE_COMMAND} -DRUNNER=${wine_run} -DPREFIX=${NODEDIFF_WINEPREFIX} -DPROGRAM=$<TARGET_FILE:nodediff>
            -DBATCH=${zip_dir}/NIGHTLY.BAT -DREADME=${zip_dir}/README.TXT -DDATA=${CMAKE_SOURCE_DIR}/data/nodediff.dat
            -DWORK=${CMAKE_BINARY_DIR}/wine-nightly-bat
            -P ${CMAKE_SOURCE_DIR}/tests/wine_nightly_bat_test.cmake
    PROPERTIES FIXTURES_REQUIRED wine)
  # The runner itself, with a stand-in for wine: no prefix.
  nodediff_add_test(WineRun.OnlyAFailureOfWinesOwnIsRunOnceMore
    COMMAND ${CMAKE_COMMAND} -DRUNNER=${wine_run} -DWORK=${CMAKE_BINARY_DIR}/wine-run-test
            -P ${CMAKE_SOURCE_DIR}/tests/wine_run_test.cmake
    TIMEOUT 60)
  # The program's code is compiled for XP (CMakeLists.txt), so that what XP
  # lacks is not declared to it.
  add_library(windows_xp_declarations OBJECT tests/windows_xp_declarations.cc)
  target_compile_definitions(windows_xp_declarations PRIVATE $<TARGET_PROPERTY:nodediff_core,COMPILE_DEFINITIONS>)
  add_dependencies(nodediff_tests windows_xp_declarations)
  # A new prefix takes wine a while to make.
  nodediff_add_test(wine.start COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --start
    TIMEOUT 300 PROPERTIES FIXTURES_SETUP wine)
  nodediff_add_test(wine.stop COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --stop
    PROPERTIES FIXTURES_CLEANUP wine)
endfunction()
