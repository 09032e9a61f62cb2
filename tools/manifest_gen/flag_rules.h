// The product's rules for the flag word of each record, subtree by subtree.
#pragma once

#include <cstdint>
#include <string_view>

namespace pg::manifest {

// Flags of the entry called name in folder dir ("" or "/A/B").
std::uint32_t FlagsFor(std::string_view dir, std::string_view name, bool isDirectory);

}  // namespace pg::manifest
