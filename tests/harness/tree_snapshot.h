// What a folder tree holds, for comparing a machine before and after a run.
#pragma once

#include <map>
#include <set>
#include <string>

namespace pg::harness {

struct EntryInfo {
    bool isDirectory = false;
    long long size = 0;
};

// Every entry below hostRoot (not following links), keyed by its host path.
std::map<std::string, EntryInfo> SnapshotTree(const std::string& hostRoot);

// Paths in 'after' that are not in 'before'.
std::set<std::string> NewPaths(const std::map<std::string, EntryInfo>& before,
                               const std::map<std::string, EntryInfo>& after);

}  // namespace pg::harness
