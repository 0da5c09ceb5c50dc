# The copies of the data file in a build follow every change of the data
# file (cmake/data-file-copies.cmake): a build of a project of its own in
# WORK, whose data file is changed between two builds, to the same length,
# so that no copy made only when it is missing, or only when the length
# differs, passes.
#   cmake -DMODULE=cmake/data-file-copies.cmake -DGENERATOR=... [-DMAKE_PROGRAM=...] -DWORK=... -P data_file_copies_test.cmake
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/source/data)
file(WRITE ${WORK}/source/CMakeLists.txt "cmake_minimum_required(VERSION 3.20)
project(copies NONE)
include(${MODULE})
set(copies \${CMAKE_BINARY_DIR}/nodediff.dat \${CMAKE_BINARY_DIR}/example/nodediff.dat)
nodediff_data_file_copies(\${CMAKE_SOURCE_DIR}/data/nodediff.dat \${copies})
add_custom_target(example ALL DEPENDS \${copies})
")
set(make "")
if(MAKE_PROGRAM)
  set(make -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM})
endif()

set(failures "")
# The copies of an earlier build are dated long before the change, as they
# would be on a slow day: a change within the file system's tick of time is
# not what is tested.
find_program(touch touch REQUIRED)
function(build_with data what)
  foreach(copy nodediff.dat example/nodediff.dat)
    if(EXISTS ${WORK}/build/${copy})
      execute_process(COMMAND ${touch} -m -d @1000000000 ${WORK}/build/${copy} COMMAND_ERROR_IS_FATAL ANY)
    endif()
  endforeach()
  file(WRITE ${WORK}/source/data/nodediff.dat "${data}")
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/build RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the build ${what} failed:\n${out}")
  endif()
  foreach(copy nodediff.dat example/nodediff.dat)
    file(READ ${WORK}/build/${copy} now)
    if(NOT now STREQUAL data)
      string(APPEND failures "${what}: ${copy} holds '${now}', not '${data}'\n")
    endif()
  endforeach()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

file(WRITE ${WORK}/source/data/nodediff.dat "first\n")
execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK}/source -B ${WORK}/build -G ${GENERATOR} ${make}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configuring the project failed:\n${out}")
endif()
build_with("first\n" "first")
build_with("other\n" "after a change")
build_with("third\n" "after another change")
file(REMOVE_RECURSE ${WORK})
if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${failures}")
endif()
