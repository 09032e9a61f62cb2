/*
 * Checks a manifest table record by record and reports the first broken rule as text, naming the
 * record where one is at fault. CheckTable compares the declared count, then runs CheckFields on
 * each record and replays the pre-order with a stack of open folders, and last looks for the files
 * that the shortcuts need. The stack and the set of declared paths live for one call, so nothing
 * is kept between calls.
 */
#include "tools/manifest_gen/soundness.h"

#include <cstdio>
#include <set>
#include <vector>

#include "engine/manifest.h"
#include "tools/manifest_gen/name_order.h"

namespace pg::manifest {

std::string Describe(const Table& table, std::size_t index) {
    const Record& r = table[index];
    char flags[16];
    std::snprintf(flags, sizeof flags, "0x%02X", static_cast<unsigned>(r.flags));
    return "record " + std::to_string(index + 1) + " (name \"" + r.name + "\", dir \"" + r.dir +
           "\", flags " + flags + ")";
}

namespace {

constexpr std::size_t kMaxName = kManifestNameSize - 1;
constexpr std::size_t kMaxDir = kManifestDirSize - 1;

// The files that the Start-menu shortcuts point at, in the target folder.
constexpr const char* kShortcutTargets[] = {"PageGlow.exe", "UnInstall.exe", "Readme.txt"};

std::optional<std::string> CheckFields(const Record& r) {
    if (r.name.empty() || r.name.size() > kMaxName)
        return "name must have 1 to " + std::to_string(kMaxName) + " characters";
    // The zero character needs its own search, since the literal given to find_first_of ends at
    // its first zero. It shares the separator's message.
    if (r.name.find_first_of("/\\", 0) != std::string::npos ||
        r.name.find('\0') != std::string::npos)
        return "name holds a separator";
    if (r.dir.size() > kMaxDir)
        return "dir must have at most " + std::to_string(kMaxDir) + " characters";
    if (!r.dir.empty()) {
        // A lone "/" passes this test and fails the next, so the root can only be written as "".
        if (r.dir.front() != '/') return "dir must be empty or start with \"/\"";
        if (r.dir.back() == '/') return "dir ends with \"/\"";
        if (r.dir.find('\\') != std::string::npos) return "dir holds \"\\\"";
        if (r.dir.find('\0') != std::string::npos) return "dir holds a zero character";
    }
    if (r.flags & ~ENTRY_ALL_FLAGS) return "flags use an undefined bit";
    if ((r.flags & ENTRY_DIRECTORY) && (r.flags & (ENTRY_SYSTEM | ENTRY_FONT | ENTRY_DLL)))
        return "a directory record carries ENTRY_SYSTEM, ENTRY_FONT or ENTRY_DLL";
    return std::nullopt;
}

// A root file that is copied into the target folder.
bool LandsInTarget(const Record& r) {
    return r.dir.empty() &&
           (r.flags & (ENTRY_DIRECTORY | ENTRY_SKIP | ENTRY_SYSTEM | ENTRY_FONT)) == 0;
}

}  // namespace

std::optional<std::string> CheckTable(const Table& table, std::int64_t count) {
    if (count != static_cast<std::int64_t>(table.size())) {
        return "the table declares " + std::to_string(count) + " records but holds " +
               std::to_string(table.size());
    }
    // Pre-order: the folders still open, from the root down, each with its last child's name.
    struct Open {
        std::string path;
        std::string lastName;
        bool any;
    };
    std::vector<Open> open{{"", "", false}};
    std::set<std::string> declared;  // paths of the directory records seen so far
    for (std::size_t i = 0; i < table.size(); ++i) {
        const Record& r = table[i];
        if (auto problem = CheckFields(r)) return Describe(table, i) + ": " + *problem;
        if (!r.dir.empty() && !declared.count(r.dir))
            return Describe(table, i) + ": dir is not declared by an earlier directory record";
        // Closes finished folders until the record's own is on top. With A, /A/x, B, /A/y the last
        // record pops /B and then the root, and the empty stack shows that A was left and entered
        // again.
        while (open.back().path != r.dir) {
            open.pop_back();
            if (open.empty()) {
                return Describe(table, i) + ": the subtree of \"" + r.dir + "\" is not contiguous";
            }
        }
        Open& folder = open.back();
        // Comparing with the last sibling alone is enough: names must rise strictly, so a repeated
        // name either follows its twin directly or is out of order.
        if (folder.any && CompareNames(folder.lastName, r.name) == 0) {
            return Describe(table, i) + ": the same name as \"" + folder.lastName +
                   "\" in the same folder but for letter case";
        }
        if (folder.any && CompareNames(folder.lastName, r.name) > 0) {
            return Describe(table, i) + ": out of order after \"" + folder.lastName +
                   "\" in the same folder";
        }
        // Written before the push_back below, which may move the vector's elements and leave
        // folder dangling.
        folder.lastName = r.name;
        folder.any = true;
        if (r.flags & ENTRY_DIRECTORY) {
            std::string path = r.dir + "/" + r.name;
            declared.insert(path);
            open.push_back({path, "", false});
        }
    }
    // An empty table gets through the loop above and is refused here, for want of PageGlow.exe.
    for (const char* target : kShortcutTargets) {
        bool found = false;
        for (const Record& r : table)
            found = found || (LandsInTarget(r) && CompareNames(r.name, target) == 0);
        if (!found)
            return std::string("the root holds no file \"") + target + "\" for its shortcut";
    }
    return std::nullopt;
}

}  // namespace pg::manifest
