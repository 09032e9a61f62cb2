#include "tests/harness/tree_snapshot.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace pg::harness {

std::map<std::string, EntryInfo> SnapshotTree(const std::string& hostRoot) {
    std::map<std::string, EntryInfo> entries;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(hostRoot, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        EntryInfo info;
        info.isDirectory = it->is_directory(ec) && !it->is_symlink(ec);
        if (!info.isDirectory) info.size = static_cast<long long>(it->file_size(ec));
        entries[it->path().string()] = info;
    }
    return entries;
}

std::set<std::string> NewPaths(const std::map<std::string, EntryInfo>& before,
                               const std::map<std::string, EntryInfo>& after) {
    std::set<std::string> added;
    for (const auto& [path, info] : after)
        if (!before.count(path)) added.insert(path);
    return added;
}

}  // namespace pg::harness
