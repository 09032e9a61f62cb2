/*
 * Turns a folder tree into a map from path to descriptive text, so two states of a machine compare
 * by string equality. ReadTreeBytes walks the tree and has Describe build each text; ChangedPaths
 * then compares two such maps.
 */
#include "tests/support/tree_bytes.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/machine_fixture.h"

namespace fs = std::filesystem;

namespace pg::test {
namespace {

// Reads the link itself, not its target. Without the attribute lgetxattr returns -1 and the text
// is empty.
std::string DosAttributes(const std::string& path) {
    char value[64];
    ssize_t n = lgetxattr(path.c_str(), "user.DOSATTRIB", value, sizeof value);
    return n > 0 ? std::string(value, static_cast<std::size_t>(n)) : std::string();
}

std::string Describe(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return "gone";
    std::string text = std::to_string(st.st_mode) + " " + DosAttributes(path);
    if (S_ISLNK(st.st_mode)) {
        char target[4096];
        ssize_t n = readlink(path.c_str(), target, sizeof target);
        // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on chained + of strings.
        text += " -> ";
        text.append(target, n > 0 ? static_cast<std::size_t>(n) : 0);
        return text;
    }
    if (S_ISREG(st.st_mode)) {
        text += ' ';
        text += std::to_string(st.st_mtim.tv_sec);
        text += '.';
        text += std::to_string(st.st_mtim.tv_nsec);
        text += '\n';
        text += ReadHostFile(path);
    }
    return text;
}

}  // namespace

TreeBytes ReadTreeBytes(const std::string& hostRoot) {
    TreeBytes tree;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(hostRoot, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        const std::string path = it->path().string();
        // The key keeps its leading separator: with the root /tmp/a, the entry /tmp/a/b is stored
        // as /b, so readings of different roots can be compared.
        tree[path.substr(hostRoot.size())] = Describe(path);
    }
    return tree;
}

std::set<std::string> ChangedPaths(const TreeBytes& before, const TreeBytes& after) {
    std::set<std::string> changed;
    for (const auto& [path, bytes] : before) {
        auto found = after.find(path);
        if (found == after.end() || found->second != bytes) changed.insert(path);
    }
    // The first pass found changed and gone paths, so only additions are left.
    for (const auto& [path, bytes] : after)
        if (before.count(path) == 0) changed.insert(path);
    return changed;
}

}  // namespace pg::test
