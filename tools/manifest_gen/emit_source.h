// Writing a sound table as the C++ definition of g_manifest and g_manifestCount.
#pragma once

#include <ostream>

#include "tools/manifest_gen/manifest_record.h"

namespace pg::manifest {

void EmitSource(const Table& table, std::ostream& out);

// A C++ string literal that holds text byte for byte.
std::string QuoteLiteral(const std::string& text);

}  // namespace pg::manifest
