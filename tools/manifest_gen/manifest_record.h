// One record of a manifest as the generator handles it, before it is written out as C++.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pg::manifest {

struct Record {
    std::string name;     // own name
    std::string dir;      // "" for the root, else "/A/B"
    std::uint32_t flags;  // ENTRY_* bits
};

using Table = std::vector<Record>;

// "record 12 (name "X", dir "/A", flags 0x08)": how every message names a record.
std::string Describe(const Table& table, std::size_t index);

}  // namespace pg::manifest
