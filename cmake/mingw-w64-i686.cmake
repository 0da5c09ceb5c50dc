# Cross-building the Windows program (32-bit) with mingw-w64 on Debian:
#   cmake -S . -B build-windows --toolchain cmake/mingw-w64-i686.cmake
# This is the NODEDIFF.EXE that ships: a 32-bit program runs on 32-bit
# Windows, where PCBoard's DOS programs still run, and on 64-bit Windows
# alike, from Windows XP SP3 to Windows 11.
#
# Debian's compilers come in two flavours of runtime. The win32 flavour's
# imports only functions that Windows XP has; the posix flavour's
# (winpthreads) imports GetTickCount64, which XP lacks, but only its
# libstdc++ has std::mutex, which GoogleTest needs. So the shipped program is
# built with the win32 flavour, by a build of its own inside this one
# (cmake/shipped-build.cmake), and the tests with the posix flavour, from the
# same sources; the tests run the shipped program.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

if(NOT NODEDIFF_MINGW_THREADS)
  set(NODEDIFF_MINGW_THREADS posix)
endif()
set(NODEDIFF_SHIPPED_THREADS win32)
set(NODEDIFF_TOOLCHAIN_FILE ${CMAKE_CURRENT_LIST_FILE})
# Try-compiles read this file again, and must pick the same compiler.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES NODEDIFF_MINGW_THREADS)

set(NODEDIFF_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${NODEDIFF_MINGW_PREFIX}-gcc-${NODEDIFF_MINGW_THREADS})
set(CMAKE_CXX_COMPILER ${NODEDIFF_MINGW_PREFIX}-g++-${NODEDIFF_MINGW_THREADS})
set(CMAKE_RC_COMPILER ${NODEDIFF_MINGW_PREFIX}-windres)
set(CMAKE_STRIP ${NODEDIFF_MINGW_PREFIX}-strip CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${NODEDIFF_MINGW_PREFIX}-objdump CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${NODEDIFF_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No DLL of the compiler's beside the program: libstdc++ and libgcc (and
# winpthread for the tests) are linked in. A console program of subsystem
# version 5.01, the version of Windows XP: a loader refuses a program that
# asks for a later one.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--subsystem,console:5.01")
