/*
 * Gives a fuzz process one machine root and clears away what its inputs add. The first MachineRoot
 * call boots the root and records the paths it then holds. RemoveWhatInputsMade compares the tree
 * with that record, and gets the root through MachineRoot, so it works even when called first.
 */
#include "tests/fuzz/fuzz_machine.h"

#include <stdlib.h>

#include <filesystem>
#include <set>

#include "platform/files/machine.h"

namespace fs = std::filesystem;

namespace pg::fuzz {
namespace {

std::string g_folder;                 // the temporary folder that holds the machine root
std::set<std::string> g_bootedPaths;  // what the root held right after it was booted

void RemoveFolder() {
    std::error_code ec;
    if (!g_folder.empty()) fs::remove_all(g_folder, ec);
}

std::set<std::string> PathsBelow(const std::string& root) {
    std::set<std::string> paths;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
         it.increment(ec))
        paths.insert(it->path().string());
    return paths;
}

}  // namespace

const std::string& MachineRoot() {
    static const std::string root = [] {
        std::string tmpl = (fs::temp_directory_path() / "pgsetup-fuzz-XXXXXX").string();
        std::string dir = mkdtemp(tmpl.data()) ? tmpl : std::string("/tmp/pgsetup-fuzz");
        std::string machine = dir + "/machine";
        pg::machine::UseRoot(machine);
        g_folder = dir;
        g_bootedPaths = PathsBelow(machine);
        // Registered once g_folder exists, so at exit the handler runs before that string is
        // destroyed.
        std::atexit(RemoveFolder);
        return machine;
    }();
    return root;
}

void RemoveWhatInputsMade() {
    std::error_code ec;
    auto it = fs::recursive_directory_iterator(MachineRoot(), ec);
    while (!ec && it != fs::end(it)) {
        const fs::path path = it->path();
        if (g_bootedPaths.count(path.string())) {
            it.increment(ec);
            continue;
        }
        // Recursion is switched off and the iterator moved on before the delete, so the walk never
        // enters or stands on an entry that is gone.
        it.disable_recursion_pending();  // the whole entry goes
        it.increment(ec);
        std::error_code removed;
        fs::remove_all(path, removed);
    }
}

}  // namespace pg::fuzz
