# The program that ships, made by a build of its own inside this one, for a
# toolchain whose shipped program needs another flavour of the compiler than
# the tests (cmake/mingw-w64-i686.cmake): the same sources, configured with
# NODEDIFF_MINGW_THREADS=${NODEDIFF_SHIPPED_THREADS}, NODEDIFF_SHIPPED_BUILD
# and without tests, in ${CMAKE_BINARY_DIR}/shipped. Included from
# CMakeLists.txt.
#
# Here the target nodediff stands for that build's program, so the tests run
# what ships; the example installation is laid out there, and cpack here
# packs what that build installs.
include(ExternalProject)

set(NODEDIFF_SHIPPED_DIR ${CMAKE_BINARY_DIR}/shipped)
ExternalProject_Add(shipped
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${NODEDIFF_SHIPPED_DIR}
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${NODEDIFF_TOOLCHAIN_FILE}
    -DNODEDIFF_MINGW_THREADS=${NODEDIFF_SHIPPED_THREADS}
    -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
    -DNODEDIFF_WERROR=${NODEDIFF_WERROR}
    -DNODEDIFF_TESTS=OFF
    # It is told that it is the build inside, and makes the program itself.
    -DNODEDIFF_SHIPPED_BUILD=ON
  # Its own build knows when the sources have changed.
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${NODEDIFF_SHIPPED_DIR}/nodediff.exe
  INSTALL_COMMAND "")

add_executable(nodediff IMPORTED GLOBAL)
set_target_properties(nodediff PROPERTIES IMPORTED_LOCATION ${NODEDIFF_SHIPPED_DIR}/nodediff.exe)
add_dependencies(nodediff shipped)

set(CPACK_INSTALL_CMAKE_PROJECTS "${NODEDIFF_SHIPPED_DIR};nodediff;ALL;/")
