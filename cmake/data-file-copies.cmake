# The copies of the data file that a build lays out beside its programs,
# made by one rule that runs whenever the data file changes, not only when a
# copy is missing. Included from CMakeLists.txt, and by the test of the rule
# (tests/data_file_copies_test.cmake).
#   nodediff_data_file_copies(SOURCE COPY...)
function(nodediff_data_file_copies source)
  set(commands "")
  foreach(copy IN LISTS ARGN)
    get_filename_component(dir ${copy} DIRECTORY)
    list(APPEND commands COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
                         COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy})
  endforeach()
  add_custom_command(OUTPUT ${ARGN} ${commands} DEPENDS ${source} VERBATIM)
endfunction()
