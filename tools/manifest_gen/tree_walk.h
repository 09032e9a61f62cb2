// Reading a distribution tree into a table: pre-order, siblings in name order, flags by rule.
#pragma once

#include <optional>
#include <set>
#include <string>

#include "tools/manifest_gen/manifest_record.h"

namespace pg::manifest {

struct WalkResult {
    Table table;
    std::optional<std::string> error;  // set when the tree cannot be read
};

// excludeAtRoot: names in the tree's root that are not records (the installer itself).
WalkResult WalkTree(const std::string& root, const std::set<std::string>& excludeAtRoot);

}  // namespace pg::manifest
