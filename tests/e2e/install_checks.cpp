/*
 * Works out from the manifest table what an install should put on the machine, and reads back what
 * is really there. One filter over the table feeds the target, system and font lists, which
 * together cover each record not skipped exactly once. The expected uninstall text is built by
 * walking the target and link lists backwards, so their forward order has to match the order of
 * installation. The registry and folder readers at the end supply the actual state to compare
 * with.
 */
#include "tests/e2e/install_checks.h"

#include <algorithm>
#include <filesystem>

#include "engine/manifest.h"
#include "platform/files/machine.h"
#include "platform/win32.h"
#include "tests/e2e/setup_process.h"
#include "tests/support/machine_fixture.h"

namespace fs = std::filesystem;

namespace pg::e2e {

namespace {

std::string SourceFolder(const ManifestEntry& entry) {
    return BuildDir() + "/medium" + entry.dir;
}

// Keeps table order, which the uninstall blocks rely on. A record needs all the bits of mustHave
// and none of mustLack; mustHave 0 therefore asks for nothing and also marks the run into the
// target folder.
std::vector<Placement> Select(std::uint32_t mustHave, std::uint32_t mustLack,
                              const std::string& folder) {
    std::vector<Placement> out;
    for (int i = 0; i < g_manifestCount; ++i) {
        const ManifestEntry& entry = g_manifest[i];
        if ((entry.flags & ENTRY_SKIP) != 0) continue;
        if ((entry.flags & mustHave) != mustHave || (entry.flags & mustLack) != 0) continue;
        Placement p;
        p.directory = (entry.flags & ENTRY_DIRECTORY) != 0;
        p.dll = (entry.flags & ENTRY_DLL) != 0;
        if (p.directory) {
            p.machinePath = folder + entry.dir + "/" + entry.name;
        } else {
            // Only target files keep their folder from the medium. System and font files land
            // directly in the given folder, so just the name is added.
            p.machinePath =
                folder + ((mustHave == 0) ? std::string(entry.dir) : "") + "\\" + entry.name;
            p.sourceHost = SourceFolder(entry) + "/" + entry.name;
        }
        out.push_back(p);
    }
    return out;
}

const char* const kLinkNames[][2] = {
    {"PageGlow.exe", "PageGlow"},
    {"UnInstall.exe", "PageGlow UnInstall"},
    {"Readme.txt", "Readme File"},
};

std::string LinkLinesNewestFirst(const std::string& target) {
    std::string out;
    auto links = Links(target);
    for (auto it = links.rbegin(); it != links.rend(); ++it) out += "1 " + it->file + "\r\n";
    return out;
}

}  // namespace

std::vector<Placement> TargetPlacements(const std::string& target) {
    return Select(0, ENTRY_SYSTEM | ENTRY_FONT, target);
}

std::vector<Placement> SystemPlacements() {
    return Select(ENTRY_SYSTEM, 0, "C:\\WINDOWS\\SYSTEM");
}

// A record flagged both font and system counts as a system one, so it is left out here.
std::vector<Placement> FontPlacements() {
    return Select(ENTRY_FONT, ENTRY_SYSTEM, "C:\\WINDOWS\\Fonts");
}

std::vector<Link> Links(const std::string& target) {
    std::vector<Link> out;
    for (const auto& names : kLinkNames)
        out.push_back(
            {std::string(kGroupFolder) + "\\" + names[1] + ".lnk", target + "\\" + names[0]});
    return out;
}

// Newest first: the links from last to first, their group folder, then the placements reversed. A
// folder that precedes its files in the table thus follows them here. Lines start with 2 for a
// folder and 1 for a file.
std::string FirstUninstallBlock(const std::string& target) {
    std::string out = "<UnInstall Infomation>\r\n" + LinkLinesNewestFirst(target);
    out += std::string("2 ") + kGroupFolder + "\r\n";
    auto placed = TargetPlacements(target);
    for (auto it = placed.rbegin(); it != placed.rend(); ++it)
        out += (it->directory ? "2 " : "1 ") + it->machinePath + "\r\n";
    return out;
}

std::string RepeatUninstallBlock(const std::string& target) {
    return "<UnInstall Infomation>\r\n" + LinkLinesNewestFirst(target);
}

SavedFolder ReadInstallDir() {
    SavedFolder saved;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Pelm\\Pageglow\\Startup", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return saved;
    char data[1024] = {};
    DWORD type = 0;
    DWORD size = sizeof(data);
    if (RegQueryValueExA(key, "InstallDir", nullptr, &type, reinterpret_cast<BYTE*>(data), &size) ==
        ERROR_SUCCESS) {
        saved.size = static_cast<long>(size);
        // The length is bounded by size because a registry string may be stored without its
        // terminator. With one, "C:\A" gives size 5 and a text of 4 characters.
        saved.text.assign(data, strnlen(data, size));
    }
    RegCloseKey(key);
    return saved;
}

std::vector<std::string> ListTree(const std::string& hostDir) {
    std::vector<std::string> out;
    std::error_code ec;
    // The error code overloads keep a missing folder from throwing; it gives an empty list.
    for (auto it = fs::recursive_directory_iterator(hostDir, ec); !ec && it != fs::end(it);
         it.increment(ec))
        out.push_back(fs::relative(it->path(), hostDir).string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace pg::e2e
