# The build fails when a procedure the system calls can be declared without its calling
# convention and still compile: on 32-bit Windows such a procedure is called wrongly, and the
# Linux build must catch it as the 32-bit build would (platform/win32/types.h). Each case of
# cmake/checks/procedure_declarations.cpp is compiled: case 0 (declared rightly) must compile,
# the others must not.

include_guard(GLOBAL)

# 64-bit Windows has one calling convention, and processors other than the x86 family have no
# convention to tell the procedures apart by: nothing to check there.
if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|x86|i[3-6]86)$" OR
   (WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 8))
  message(STATUS "Procedure declarations: not checked for ${CMAKE_SYSTEM_PROCESSOR}")
  return()
endif()

set(_pg_case_names "declared with the system's calling convention"
                   "a dialog procedure without CALLBACK" "a thread procedure without WINAPI")
foreach(_pg_case 0 1 2)
  list(GET _pg_case_names ${_pg_case} _pg_name)
  try_compile(_pg_compiles
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/checks/procedure_declarations.cpp
    COMPILE_DEFINITIONS -DPG_CASE=${_pg_case}
    CMAKE_FLAGS -DINCLUDE_DIRECTORIES=${PROJECT_SOURCE_DIR}
    CXX_STANDARD 20
    NO_CACHE
    OUTPUT_VARIABLE _pg_output)
  if(_pg_case EQUAL 0 AND NOT _pg_compiles)
    message(FATAL_ERROR "Procedure declarations: ${_pg_name} does not compile:\n${_pg_output}")
  elseif(_pg_case GREATER 0 AND _pg_compiles)
    message(FATAL_ERROR "Procedure declarations: ${_pg_name} compiles, but must not")
  endif()
endforeach()
message(STATUS "Procedure declarations: a procedure declared without its calling convention fails to compile")
