# The test files of a build, found from the list of test stems by name: a
# stem's test of every system is <stem>_test.cc, its test of what only one
# system has <stem>_<system>_test.cc.
#
#   nodediff_test_files(FILES ERROR ROOT SYSTEM SYSTEMS STEMS...)
#
# sets FILES to the files of SYSTEM under ROOT (relative to it), and ERROR
# to what is wrong, or to "" when nothing is: a stem with no file for any of
# SYSTEMS, or a *_test.cc under ROOT/src or ROOT/tests that no stem claims,
# which would otherwise never be built. Only the names of SYSTEMS count: one
# stem may begin another (text_reader, text_reader_lines), and the other's
# files are not this one's.
function(nodediff_test_files files_var error_var root system systems)
  set(files "")
  set(claimed "")
  set(error "")
  # A test file added or removed configures the build anew.
  set(depends CONFIGURE_DEPENDS)
  if(CMAKE_SCRIPT_MODE_FILE)
    set(depends "")
  endif()
  file(GLOB_RECURSE all RELATIVE ${root} ${depends} ${root}/src/*_test.cc ${root}/tests/*_test.cc)
  list(SORT all)
  foreach(stem IN LISTS ARGN)
    set(names ${stem}_test.cc)
    foreach(each IN LISTS systems)
      list(APPEND names ${stem}_${each}_test.cc)
    endforeach()
    set(own "")
    foreach(name IN LISTS names)
      if(name IN_LIST all)
        list(APPEND own ${name})
        if(name STREQUAL "${stem}_test.cc" OR name STREQUAL "${stem}_${system}_test.cc")
          list(APPEND files ${name})
        endif()
      endif()
    endforeach()
    if(NOT own)
      string(APPEND error "no test file for ${stem}: neither ${stem}_test.cc nor ${stem}_<system>_test.cc\n")
    endif()
    list(APPEND claimed ${own})
  endforeach()
  foreach(name IN LISTS all)
    if(NOT name IN_LIST claimed)
      string(APPEND error "${name} belongs to no test stem: add its stem to NODEDIFF_TEST_STEMS\n")
    endif()
  endforeach()
  set(${files_var} ${files} PARENT_SCOPE)
  set(${error_var} "${error}" PARENT_SCOPE)
endfunction()
