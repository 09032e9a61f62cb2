# Helpers shared by every folder's CMakeLists.

include_guard(GLOBAL)

# The arguments that give a build of this build's own (a step of it, through ExternalProject)
# the same compiler launchers (ccache), appended to the list variable named out.
function(pg_append_launcher_args out)
  set(args ${${out}})
  foreach(lang C CXX)
    if(CMAKE_${lang}_COMPILER_LAUNCHER)
      list(APPEND args -DCMAKE_${lang}_COMPILER_LAUNCHER=${CMAKE_${lang}_COMPILER_LAUNCHER})
    endif()
  endforeach()
  set(${out} ${args} PARENT_SCOPE)
endfunction()

# Links the platform whole, and exports its calls from the executable with C linkage, so that
# a DLL loaded into the process (a shared object) resolves RegCreateKeyExA & co. against it.
function(pg_link_platform target)
  target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,pg_platform>")
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
endfunction()

# A "DLL": an ELF shared object named NAME.dll, with undefined symbols left to the process.
function(pg_add_dll target)
  cmake_parse_arguments(ARG "" "OUTPUT_NAME;OUTPUT_DIRECTORY" "SOURCES" ${ARGN})
  add_library(${target} MODULE ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE pg_warnings)
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".dll"
                        C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden)
  if(WIN32)
    # Exports by their plain names (DllRegisterServer), as Windows looks them up: on 32-bit
    # Windows a __stdcall name is otherwise decorated with its arguments' size.
    target_link_options(${target} PRIVATE -Wl,--kill-at)
  endif()
  if(ARG_OUTPUT_NAME)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME})
  endif()
  if(ARG_OUTPUT_DIRECTORY)
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY})
  endif()
endfunction()

# A GoogleTest suite run by ctest.
#   pg_add_test(NAME SOURCES a.cpp b.cpp [LIBS ...] [MANIFEST target] [LABELS ...] [QT])
# The system library and the whole platform are linked; MANIFEST names the object library
# that supplies g_manifest (default: an empty manifest).
function(pg_add_test name)
  cmake_parse_arguments(ARG "QT" "MANIFEST" "SOURCES;LIBS;LABELS;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(NOT ARG_MANIFEST)
    set(ARG_MANIFEST pg_manifest_empty)
  endif()
  target_link_libraries(${name} PRIVATE pg_system ${ARG_MANIFEST} pg_test_support ${ARG_LIBS}
                        GTest::gtest GTest::gmock pg_warnings Threads::Threads)
  if(ARG_QT)
    target_link_libraries(${name} PRIVATE pg_qtview)
  endif()
  pg_link_platform(${name})
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
  # One variable only: a list-valued ENVIRONMENT does not survive test discovery. Tests find
  # the build folder through pg::test::BuildDir(), which the build compiles in.
  set(properties ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  # A build may leave out the suites of some labels (the ThreadSanitizer build: those whose
  # processes never start a second thread, where it has nothing to find).
  foreach(label IN LISTS ARG_LABELS)
    if(label IN_LIST PGSETUP_SKIP_TEST_LABELS)
      set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
      return()
    endif()
  endforeach()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${properties})
endfunction()
