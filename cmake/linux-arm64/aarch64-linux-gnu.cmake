# Cross-builds the Linux ARM64 (aarch64) binaries on an x86-64 Debian machine with Debian's cross
# compiler (crossbuild-essential-arm64) against the arm64 libraries installed beside the machine's
# own (multiarch: dpkg --add-architecture arm64). scripts/build-arm64.sh uses it; it can also be
# given to CMake by hand as CMAKE_TOOLCHAIN_FILE.
#
# Programs the build runs (the preset writer) and the tests run under qemu-aarch64-static, named
# explicitly: machines without binfmt_misc could not start an ARM64 program by itself.

set (CMAKE_SYSTEM_NAME Linux)
set (CMAKE_SYSTEM_PROCESSOR aarch64)

set (orvane_arm64_triplet aarch64-linux-gnu)
set (CMAKE_C_COMPILER ${orvane_arm64_triplet}-gcc)
set (CMAKE_CXX_COMPILER ${orvane_arm64_triplet}-g++)
set (CMAKE_LIBRARY_ARCHITECTURE ${orvane_arm64_triplet})

# Debian's multiarch layout: the arm64 libraries are in /usr/lib/aarch64-linux-gnu of this very
# root, the headers are shared in /usr/include. Programs are this machine's own.
set (CMAKE_FIND_ROOT_PATH /)
set (CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set (CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the arm64 .pc files alone, never the x86-64 ones.
set (ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${orvane_arm64_triplet}/pkgconfig:/usr/share/pkgconfig")
set (ENV{PKG_CONFIG_PATH} "")

find_program (ORVANE_QEMU_AARCH64 qemu-aarch64-static)
if (ORVANE_QEMU_AARCH64)
    # The arm64 dynamic loader and libraries (libc6:arm64 and the rest) are installed where an
    # ARM64 machine has them, so qemu needs no prefix of its own.
    set (CMAKE_CROSSCOMPILING_EMULATOR "${ORVANE_QEMU_AARCH64}")
endif()
