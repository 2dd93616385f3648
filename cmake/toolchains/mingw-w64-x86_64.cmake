# 64-bit Windows with Debian's mingw-w64. The -posix compilers: the win32
# thread model has no std::thread. The libraries built for Windows
# (scripts/windows/build-libraries.sh) are found under KESTRA1_WINDOWS_PREFIX.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_AR x86_64-w64-mingw32-gcc-ar-posix)
set(CMAKE_RANLIB x86_64-w64-mingw32-gcc-ranlib-posix)

if(NOT KESTRA1_WINDOWS_PREFIX AND DEFINED ENV{KESTRA1_WINDOWS_PREFIX})
  set(KESTRA1_WINDOWS_PREFIX "$ENV{KESTRA1_WINDOWS_PREFIX}")
endif()
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${KESTRA1_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Try-compiles see the same settings.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KESTRA1_WINDOWS_PREFIX)

# Programs built here run under wine, tests included.
find_program(KESTRA1_WINE wine)
if(KESTRA1_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KESTRA1_WINE})
endif()
