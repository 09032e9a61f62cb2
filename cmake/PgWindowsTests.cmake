# The programs that test a Windows build under Wine (the scripted user, its watch DLL, the
# platform contract tests, the template probe), into <build>/wine-tests. GoogleTest needs the
# -posix compilers' thread model, which the product itself must not have: they are built as a
# step of this build, with the same sources and the -posix toolchain.

include_guard(GLOBAL)
include(ExternalProject)

set(PG_WINE_TESTS_DIR ${PROJECT_BINARY_DIR}/wine-tests)
set(_pg_tests_args -DPGSETUP_WINDOWS_TESTS_ONLY=ON -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
    -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-i686-posix.cmake
    -DPG_WINE_TESTS_DIR=${PG_WINE_TESTS_DIR}
    -DPGSETUP_WARNINGS_AS_ERRORS=${PGSETUP_WARNINGS_AS_ERRORS})
pg_append_launcher_args(_pg_tests_args)

ExternalProject_Add(windows_tests
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${PROJECT_BINARY_DIR}/windows-tests
  CMAKE_ARGS ${_pg_tests_args}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  USES_TERMINAL_BUILD ON)
