# Cross-builds the Windows x64 binaries on Linux with Debian's MinGW-w64 (GCC, posix threads: the
# framework's std::thread and std::mutex need them). scripts/build-windows.sh uses it; it can also
# be given to CMake by hand as CMAKE_TOOLCHAIN_FILE; the build then needs the folder bin/ beside
# this file first on PATH (stand-ins for Windows commands that the framework's packaging runs).
#
# ORVANE_WINDOWS_DEPS_PREFIX names the folder of the static libraries built from Debian's sources
# (libpng, libjpeg, FLAC); pkg-config then looks there and in MinGW's own folder only, never at the
# Linux .pc files.

set (CMAKE_SYSTEM_NAME Windows)
set (CMAKE_SYSTEM_PROCESSOR x86_64)

set (orvane_mingw_triplet x86_64-w64-mingw32)
set (CMAKE_C_COMPILER ${orvane_mingw_triplet}-gcc-posix)
set (CMAKE_CXX_COMPILER ${orvane_mingw_triplet}-g++-posix)
set (CMAKE_RC_COMPILER ${orvane_mingw_triplet}-windres)

set (ORVANE_WINDOWS_DEPS_PREFIX "" CACHE PATH "Static Windows libraries built from Debian's sources")
# Compiler checks configure small projects of their own in this same process, reading this file
# again: they get the prefix too, or they would point pkg-config at nothing for the whole run.
list (APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ORVANE_WINDOWS_DEPS_PREFIX)

set (CMAKE_FIND_ROOT_PATH /usr/${orvane_mingw_triplet} ${ORVANE_WINDOWS_DEPS_PREFIX})
set (CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set (CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if (ORVANE_WINDOWS_DEPS_PREFIX)
    set (ENV{PKG_CONFIG_LIBDIR} "${ORVANE_WINDOWS_DEPS_PREFIX}/lib/pkgconfig:/usr/${orvane_mingw_triplet}/lib/pkgconfig")
    set (ENV{PKG_CONFIG_PATH} "")
endif()

# Everything linked in, the C++ runtime and winpthread included: a plug-in that needs MinGW's DLLs
# cannot be loaded by a host, which never looks for them beside the plug-in.
set (CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set (CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set (CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Programs that the build runs (the preset writer) and the tests run under Wine.
find_program (ORVANE_WINE wine)
if (ORVANE_WINE)
    set (CMAKE_CROSSCOMPILING_EMULATOR "${ORVANE_WINE}")
endif()
