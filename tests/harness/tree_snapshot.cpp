/*
 * Records a folder tree as one entry per path, for later comparison. SnapshotTree and SnapshotOne
 * both describe entries through InfoOf, which uses lstat, so a link is recorded as itself. Keys
 * are full host paths, so NewPaths needs two snapshots of the same root; FilesByName drops the
 * folders so that IsCopyOf can match a file wherever it lies.
 */
#include "tests/harness/tree_snapshot.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace pg::harness {
namespace {

// A file that cannot be opened reads as no bytes and hashes like an empty one.
std::size_t ContentHash(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return std::hash<std::string>()(bytes);
}

EntryInfo InfoOf(const fs::path& path) {
    EntryInfo info;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return info;
    info.isDirectory = S_ISDIR(st.st_mode);
    info.isFile = S_ISREG(st.st_mode);
    info.mode = st.st_mode & 07777;
    // A directory's size stays 0, because the file system's own figure can change as entries come
    // and go.
    if (!info.isDirectory) info.size = static_cast<long long>(st.st_size);
    if (info.isFile) info.content = ContentHash(path.string());
    return info;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

std::map<std::string, EntryInfo> SnapshotTree(const std::string& hostRoot) {
    std::map<std::string, EntryInfo> entries;
    std::error_code ec;
    // An error ends the walk but keeps the entries gathered so far; a root that cannot be opened
    // gives an empty map.
    for (auto it = fs::recursive_directory_iterator(hostRoot, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        entries[it->path().string()] = InfoOf(it->path());
    }
    return entries;
}

std::optional<EntryInfo> SnapshotOne(const std::string& hostPath) {
    struct stat st {};
    if (lstat(hostPath.c_str(), &st) != 0) return std::nullopt;
    return InfoOf(hostPath);
}

std::set<std::string> NewPaths(const std::map<std::string, EntryInfo>& before,
                               const std::map<std::string, EntryInfo>& after) {
    std::set<std::string> added;
    for (const auto& [path, info] : after)
        if (!before.count(path)) added.insert(path);
    return added;
}

std::multimap<std::string, EntryInfo> FilesByName(const std::string& hostRoot) {
    std::multimap<std::string, EntryInfo> files;
    for (const auto& [path, info] : SnapshotTree(hostRoot))
        if (info.isFile) files.emplace(Lower(fs::path(path).filename().string()), info);
    return files;
}

// The name is lowered to match the keys FilesByName makes, so README.TXT finds readme.txt; an
// unknown name gives an empty range and false.
bool IsCopyOf(const EntryInfo& file, const std::string& name,
              const std::multimap<std::string, EntryInfo>& files) {
    auto [from, to] = files.equal_range(Lower(name));
    for (auto it = from; it != to; ++it)
        if (it->second.content == file.content && it->second.mode == file.mode &&
            it->second.size == file.size)
            return true;
    return false;
}

}  // namespace pg::harness
