# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-building for 64-bit Windows with Debian's mingw-w64 (posix threads,
# for std::thread) and a static runtime: the programs need no DLL beyond
# the system's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VESP_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VESP_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VESP_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VESP_MINGW_TRIPLET}-windres)

# Libraries and headers come from the mingw tree only, never from the
# build machine's /usr/include or /usr/lib.
set(CMAKE_FIND_ROOT_PATH /usr/${VESP_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} /usr/${VESP_MINGW_TRIPLET}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# The tests run the programs under wine.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
# Static archives only: an import library would tie the program to a DLL.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
# The release programs without their symbols, about a third the size.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
