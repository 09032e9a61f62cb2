/*
 * Walks a folder tree depth first, reading and sorting each folder in full before it appends a
 * child and then that child's subtree. This gives the order that CheckTable demands: a directory's
 * record, then its contents, without a break. The first failure ends the recursion and leaves its
 * message in the result, where the table may already hold some records, so error must be tested
 * before table is used.
 */
#include "tools/manifest_gen/tree_walk.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "tools/manifest_gen/flag_rules.h"
#include "tools/manifest_gen/name_order.h"

namespace pg::manifest {

namespace fs = std::filesystem;

namespace {

struct Child {
    std::string name;
    bool isDirectory;
};

// Appends the records of folder (host path) whose manifest dir is dir; false on a read error.
bool WalkFolder(const fs::path& folder, const std::string& dir,
                const std::set<std::string>& exclude, WalkResult& out) {
    std::error_code ec;
    std::vector<Child> children;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        // dir is empty only at the root, so the same name deeper in the tree is still recorded.
        if (dir.empty() && exclude.count(name)) continue;
        std::error_code statError;
        // status follows symbolic links: a link to a file counts as a file, and a dangling one is
        // refused.
        fs::file_status status = it->status(statError);
        if (statError || !(fs::is_directory(status) || fs::is_regular_file(status))) {
            out.error = "cannot use " + it->path().string() + ": not a file or directory";
            return false;
        }
        children.push_back({name, fs::is_directory(status)});
    }
    // A failed open or increment ends the loop just as the last entry does; without this test an
    // unreadable folder would pass for an empty or shorter one.
    if (ec) {
        out.error = "cannot read " + folder.string() + ": " + ec.message();
        return false;
    }
    // Ties (names equal but for letter case) keep a fixed order; the soundness check refuses them.
    std::sort(children.begin(), children.end(), [](const Child& a, const Child& b) {
        int c = CompareNames(a.name, b.name);
        return c != 0 ? c < 0 : a.name < b.name;
    });
    for (const Child& child : children) {
        out.table.push_back({child.name, dir, FlagsFor(dir, child.name, child.isDirectory)});
        if (child.isDirectory &&
            !WalkFolder(folder / child.name, dir + "/" + child.name, exclude, out)) {
            return false;
        }
    }
    return true;
}

}  // namespace

WalkResult WalkTree(const std::string& root, const std::set<std::string>& excludeAtRoot) {
    WalkResult result;
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        result.error = "not a directory: " + root;
        return result;
    }
    // The returned bool can be ignored, as each failure also sets result.error.
    WalkFolder(root, "", excludeAtRoot, result);
    return result;
}

}  // namespace pg::manifest
