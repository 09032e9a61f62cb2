// The rules a table must meet before it is compiled into the installer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tools/manifest_gen/manifest_record.h"

namespace pg::manifest {

// The first rule broken, naming the record; nullopt when the table is sound. count is the
// number that the table declares for itself.
std::optional<std::string> CheckTable(const Table& table, std::int64_t count);

}  // namespace pg::manifest
