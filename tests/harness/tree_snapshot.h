// What a folder tree holds, for comparing a machine before and after a run.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace pg::harness {

struct EntryInfo {
    bool isDirectory = false;
    bool isFile = false;  // a regular file (not a link)
    long long size = 0;
    mode_t mode = 0;          // the permission bits
    std::size_t content = 0;  // a hash of a regular file's bytes
};

// Every entry below hostRoot (not following links), keyed by its host path.
std::map<std::string, EntryInfo> SnapshotTree(const std::string& hostRoot);

// One path, when something is there (links not followed).
std::optional<EntryInfo> SnapshotOne(const std::string& hostPath);

// Paths in 'after' that are not in 'before'.
std::set<std::string> NewPaths(const std::map<std::string, EntryInfo>& before,
                               const std::map<std::string, EntryInfo>& after);

// The regular files below hostRoot by their name in lower case: the bytes and modes under it.
std::multimap<std::string, EntryInfo> FilesByName(const std::string& hostRoot);

// Whether a file holds the bytes and mode of one of the files of that name.
bool IsCopyOf(const EntryInfo& file, const std::string& name,
              const std::multimap<std::string, EntryInfo>& files);

}  // namespace pg::harness
