# Cross-compiling for 32-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-i686): one PE32
# setup.exe for every Windows from 95 on, 32-bit or 64-bit.
# The -win32 compilers: their thread model needs nothing newer than Windows 95 and NT 4 (the
# -posix ones bring winpthreads, which imports calls of XP and Vista). Everything is linked
# statically, so the programs need no MinGW runtime DLL.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(_pg_mingw i686-w64-mingw32)
if(NOT DEFINED PG_MINGW_THREADS)
  set(PG_MINGW_THREADS win32)
endif()
set(CMAKE_C_COMPILER ${_pg_mingw}-gcc-${PG_MINGW_THREADS})
set(CMAKE_CXX_COMPILER ${_pg_mingw}-g++-${PG_MINGW_THREADS})
set(CMAKE_RC_COMPILER ${_pg_mingw}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${_pg_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Our own code for a 486 (the compiler's default is a Pentium Pro); printf and its kin from the
# system's C library rather than the runtime's own copy.
set(CMAKE_C_FLAGS_INIT "-march=i486 -D__USE_MINGW_ANSI_STDIO=0")
set(CMAKE_CXX_FLAGS_INIT "-march=i486 -D__USE_MINGW_ANSI_STDIO=0")

# Subsystem and required system version 4.0: what Windows 95 and NT 4 load.
set(_pg_link "-static -Wl,--major-subsystem-version,4,--minor-subsystem-version,0")
string(APPEND _pg_link " -Wl,--major-os-version,4,--minor-os-version,0")

# The C library: CRTDLL.DLL, which every Windows has from the first Windows 95 and NT 3.1 on
# (MSVCRT.DLL, which the compiler's driver links, came later, with Windows 95 OSR2 and NT 4).
# A folder of this build that holds CRTDLL's import library under MSVCRT's name comes first
# in the library search. The test programs (-posix) keep MSVCRT.DLL: winpthreads needs it.
if(PG_MINGW_THREADS STREQUAL "win32")
  set(_pg_crt_dir ${CMAKE_BINARY_DIR}/c-library)
  file(MAKE_DIRECTORY ${_pg_crt_dir})
  file(CREATE_LINK ${CMAKE_FIND_ROOT_PATH}/lib/libcrtdll.a ${_pg_crt_dir}/libmsvcrt.a SYMBOLIC)
  string(APPEND _pg_link " -L${_pg_crt_dir}")
endif()

set(CMAKE_EXE_LINKER_FLAGS_INIT "${_pg_link}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${_pg_link}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${_pg_link}")

# Release programs without the debug sections the static run-time libraries bring along.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
set(CMAKE_MODULE_LINKER_FLAGS_RELEASE_INIT "-s")
set(CMAKE_SHARED_LINKER_FLAGS_RELEASE_INIT "-s")
