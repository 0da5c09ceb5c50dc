# The test files found from the list of stems (cmake/test-stems.cmake), on
# a small tree of its own in SCRATCH:
#   cmake -DMODULE=cmake/test-stems.cmake -DSCRATCH=DIR -P test_stems.cmake
cmake_minimum_required(VERSION 3.20)
include(${MODULE})

set(failures "")
function(expect what actual expected)
  if(NOT "${actual}" STREQUAL "${expected}")
    set(failures "${failures}${what}:\n  got      '${actual}'\n  expected '${expected}'\n" PARENT_SCOPE)
  endif()
endfunction()

# Makes a tree of empty files under SCRATCH and finds the files of system
# (posix or win32) for stems.
function(find_in_tree tree system stems files_var error_var)
  file(REMOVE_RECURSE ${SCRATCH})
  foreach(name IN LISTS tree)
    file(WRITE ${SCRATCH}/${name} "")
  endforeach()
  nodediff_test_files(files error ${SCRATCH} ${system} "posix;win32" ${stems})
  list(SORT files)
  set(${files_var} "${files}" PARENT_SCOPE)
  set(${error_var} "${error}" PARENT_SCOPE)
endfunction()

# Each system takes the shared file and its own.
find_in_tree("src/a/x_test.cc;src/a/x_posix_test.cc;src/a/x_win32_test.cc" posix src/a/x files error)
expect("posix files" "${files}" "src/a/x_posix_test.cc;src/a/x_test.cc")
expect("posix error" "${error}" "")
find_in_tree("src/a/x_test.cc;src/a/x_posix_test.cc;src/a/x_win32_test.cc" win32 src/a/x files error)
expect("win32 files" "${files}" "src/a/x_test.cc;src/a/x_win32_test.cc")

# A stem with tests of the other system alone is no mistake.
find_in_tree("tests/y_posix_test.cc" win32 tests/y files error)
expect("other system's stem: files" "${files}" "")
expect("other system's stem: error" "${error}" "")

# A stem whose files are gone, while another stem begins with its name.
find_in_tree("src/t/reader_lines_test.cc;src/t/reader_line_error_posix_test.cc" posix
  "src/t/reader;src/t/reader_lines;src/t/reader_line_error" files error)
expect("stem without files of its own" "${error}"
  "no test file for src/t/reader: neither src/t/reader_test.cc nor src/t/reader_<system>_test.cc\n")
expect("stem without files of its own: the others' files" "${files}"
  "src/t/reader_line_error_posix_test.cc;src/t/reader_lines_test.cc")

# A test file whose stem is not on the list, or that names no system.
find_in_tree("src/n/table_test.cc;src/n/table_limits_test.cc;tests/z_posx_test.cc;tests/z_test.cc" posix
  "src/n/table;tests/z" files error)
expect("test files that no stem claims" "${error}"
  "src/n/table_limits_test.cc belongs to no test stem: add its stem to NODEDIFF_TEST_STEMS\ntests/z_posx_test.cc belongs to no test stem: add its stem to NODEDIFF_TEST_STEMS\n")
expect("test files that no stem claims: the claimed ones" "${files}" "src/n/table_test.cc;tests/z_test.cc")

file(REMOVE_RECURSE ${SCRATCH})
if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "test stems: every case as expected")
