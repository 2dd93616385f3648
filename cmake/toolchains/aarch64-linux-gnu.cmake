# ARM64 Linux (aarch64) from Debian's cross compiler, the programs run here
# through qemu's user-mode emulator: ctest, the custom commands that run a
# built program and the test scripts all go through it.
#
# KESTRA1_ARM64_ROOT is where the arm64 libraries live: / when they are
# installed with Debian's multi-arch (libsdl2-dev:arm64 ...), or a folder
# that scripts/build-arm64.sh unpacked Debian's arm64 packages into when
# installing them would have changed the machine's own packages.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(KESTRA1_ARM64_ROOT "/" CACHE PATH "Root of the arm64 libraries: / for multi-arch, or an unpacked root")
# try_compile projects see this file again, without the cache.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KESTRA1_ARM64_ROOT)

if(NOT KESTRA1_ARM64_ROOT STREQUAL "/")
  # The cross compiler keeps its own C and C++ libraries and looks for the
  # rest (headers and libraries of the multi-arch layout) under the root.
  set(CMAKE_SYSROOT "${KESTRA1_ARM64_ROOT}")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "${KESTRA1_ARM64_ROOT}")
endif()
# pkg-config reads the arm64 .pc files only, never the machine's own.
set(ENV{PKG_CONFIG_LIBDIR}
  "${KESTRA1_ARM64_ROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:${KESTRA1_ARM64_ROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

set(CMAKE_FIND_ROOT_PATH "${KESTRA1_ARM64_ROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# With multi-arch the arm64 dynamic loader and libraries are where an ARM64
# machine has them; from an unpacked root, -L tells qemu where they are.
find_program(KESTRA1_QEMU_AARCH64 qemu-aarch64-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${KESTRA1_QEMU_AARCH64}")
if(NOT KESTRA1_ARM64_ROOT STREQUAL "/")
  list(APPEND CMAKE_CROSSCOMPILING_EMULATOR -L "${KESTRA1_ARM64_ROOT}")
endif()
