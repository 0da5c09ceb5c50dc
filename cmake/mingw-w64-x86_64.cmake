# Cross-building the Windows program (64-bit) with mingw-w64 on Debian:
#   cmake -S . -B build-windows64 --toolchain cmake/mingw-w64-x86_64.cmake
# The program that ships is the 32-bit one (cmake/mingw-w64-i686.cmake); this
# build is kept building so that the code stays right for 64-bit Windows.
# The posix flavour of the compiler is the one whose libstdc++ has
# std::thread and friends; everything is linked statically, by the linker
# flags at the end of this file.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(NODEDIFF_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${NODEDIFF_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NODEDIFF_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${NODEDIFF_MINGW_PREFIX}-windres)
set(CMAKE_STRIP ${NODEDIFF_MINGW_PREFIX}-strip CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${NODEDIFF_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No DLL of the compiler's beside the program: libstdc++, libgcc and
# winpthread are linked in, for the tests too, which wine runs from the
# build directory.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
