// A folder tree as bytes, for saying that a machine is exactly as it was: every entry's kind,
// mode, DOS attributes, and a file's content and last-write time, or a link's target.
#pragma once

#include <map>
#include <set>
#include <string>

namespace pg::test {

// Keyed by the path below hostRoot; links are not followed.
using TreeBytes = std::map<std::string, std::string>;
TreeBytes ReadTreeBytes(const std::string& hostRoot);

// The paths that differ between two readings: added, gone or changed.
std::set<std::string> ChangedPaths(const TreeBytes& before, const TreeBytes& after);

}  // namespace pg::test
