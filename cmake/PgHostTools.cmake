# The build-time tools of a cross build: the same sources built for the host, as a step of this
# build (in <build>/host-tools), so they are always those of the sources being built. Each tool
# is an imported executable named as in a native build, so custom commands name it alike.

include_guard(GLOBAL)
include(ExternalProject)
enable_language(RC)

set(PG_HOST_TOOLS_DIR ${PROJECT_BINARY_DIR}/host-tools)
set(PG_HOST_TOOLS manifest_gen medium_gen rc_gen rc_gen_uninstall)

set(_pg_host_args -DPGSETUP_TOOLS_ONLY=ON -DCMAKE_BUILD_TYPE=Release
    -DPGSETUP_WARNINGS_AS_ERRORS=${PGSETUP_WARNINGS_AS_ERRORS})
pg_append_launcher_args(_pg_host_args)

set(_pg_host_files)
foreach(tool ${PG_HOST_TOOLS})
  list(APPEND _pg_host_files ${PG_HOST_TOOLS_DIR}/tools/${tool}/${tool})
endforeach()

ExternalProject_Add(host_tools
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${PG_HOST_TOOLS_DIR}
  CMAKE_ARGS ${_pg_host_args}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${_pg_host_files}
  USES_TERMINAL_BUILD ON)

foreach(tool ${PG_HOST_TOOLS})
  add_executable(${tool} IMPORTED GLOBAL)
  set_target_properties(${tool} PROPERTIES
                        IMPORTED_LOCATION ${PG_HOST_TOOLS_DIR}/tools/${tool}/${tool})
  add_dependencies(${tool} host_tools)
endforeach()
