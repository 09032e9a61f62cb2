/*
 * Seeds a target folder with conflicts drawn from the manifest. File and folder records are first
 * collected as indices; up to 24 rounds then each pick a file record and may give its destination
 * one of six states, and a final coin toss may make one folder. The draws depend on what is
 * already on disk, so a seed repeats its result only from the same starting tree.
 */
#include "tests/harness/random_target.h"

#include <sys/stat.h>
#include <sys/time.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/manifest.h"

namespace fs = std::filesystem;

namespace pg::harness {
namespace {

bool IsTargetFile(const ManifestEntry& e) {
    return (e.flags & (ENTRY_SKIP | ENTRY_SYSTEM | ENTRY_FONT | ENTRY_DLL | ENTRY_DIRECTORY)) == 0;
}

void SetMTime(const std::string& path, time_t when) {
    struct timeval times[2] = {{when, 0}, {when, 0}};
    utimes(path.c_str(), times);
}

}  // namespace

std::string FillRandomTarget(std::mt19937& random, const std::string& hostMedium,
                             const std::string& hostTarget) {
    std::vector<int> files, dirs;
    for (int i = 0; i < g_manifestCount; ++i) {
        if (IsTargetFile(g_manifest[i])) files.push_back(i);
        if ((g_manifest[i].flags & (ENTRY_DIRECTORY | ENTRY_SKIP)) == ENTRY_DIRECTORY)
            dirs.push_back(i);
    }
    std::string what;
    // Returning here keeps files.size() - 1 from wrapping round to a huge upper bound; nothing has
    // been drawn from random yet.
    if (files.empty()) return what;
    std::uniform_int_distribution<size_t> pickFile(0, files.size() - 1);
    std::uniform_int_distribution<int> pickKind(0, 5);
    int count = std::uniform_int_distribution<int>(0, 24)(random);
    std::error_code ec;
    for (int n = 0; n < count; ++n) {
        const ManifestEntry& e = g_manifest[files[pickFile(random)]];
        std::string folder = hostTarget + e.dir;
        std::string dest = folder + "/" + e.name;
        std::string source = hostMedium + e.dir + "/" + e.name;
        fs::create_directories(folder, ec);
        // A destination picked twice keeps its first state: the round ends before a kind is drawn
        // or described.
        if (fs::exists(dest, ec)) continue;
        struct stat st {};
        time_t sourceTime = stat(source.c_str(), &st) == 0 ? st.st_mtime : 1000000000;
        int kind = pickKind(random);
        switch (kind) {
            case 0:  // an older copy: replaced by the run
            case 1:  // a newer copy: left in place
            case 2:  // a read-only older copy: made writable and replaced
            case 3:  // a read-only newer copy: made writable, left in place
                std::ofstream(dest, std::ios::binary) << "user copy of " << e.name << "\n";
                // The temporary stream above is already closed, so no later flush can overwrite
                // this time. A source dated 500000 gives 400000 for kinds 0 and 2, 600000 for 1
                // and 3.
                SetMTime(dest, sourceTime + ((kind == 1 || kind == 3) ? 100000 : -100000));
                if (kind >= 2) chmod(dest.c_str(), 0444);
                break;
            case 4:  // a directory where the file belongs: its copy fails
                fs::create_directories(dest, ec);
                break;
            default:  // the user's own file beside the product's
                std::ofstream(folder + "/user-notes-" + std::to_string(n) + ".txt") << n << "\n";
                break;
        }
        what += " " + std::to_string(kind) + ":" + e.dir + "/" + e.name;
    }
    // Without folder records the coin is not tossed, and dirs.size() - 1 below cannot wrap.
    if (!dirs.empty() && std::uniform_int_distribution<int>(0, 1)(random)) {
        const ManifestEntry& d =
            g_manifest[dirs[std::uniform_int_distribution<size_t>(0, dirs.size() - 1)(random)]];
        fs::create_directories(hostTarget + d.dir + "/" + d.name, ec);
        what += std::string(" dir:") + d.dir + "/" + d.name;
    }
    return what;
}

}  // namespace pg::harness
