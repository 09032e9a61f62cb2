// Machine paths to host paths and back.
//
// "X:\a\b" goes through the drive link <root>/dosdevices/x:, whose target is looked up once
// per drive and remembered until the root changes. Each component is found the way Windows
// finds it: the exact spelling first (a single stat() of the whole path when everything is
// spelt as on disk), else the entry of its folder that matches it ignoring ASCII case
// (folder_index.cpp).
#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/files/host_files.h"
#include "platform/files/machine.h"

namespace pg::machine {
namespace {

std::mutex g_drivesMutex;
std::array<std::string, 26> g_driveDirs;  // "" until looked up

char FoldAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// The host folder of drive letter index 0..25, "" when the drive does not exist.
std::string DriveDir(int index) {
    const std::string& root = Root();
    std::lock_guard lock(g_drivesMutex);
    std::string& dir = g_driveDirs[static_cast<std::size_t>(index)];
    if (dir.empty()) {
        std::string link = root + "/dosdevices/" + static_cast<char>('a' + index) + ":";
        char resolved[PATH_MAX];
        struct stat st {};
        if (realpath(link.c_str(), resolved) && stat(resolved, &st) == 0 && S_ISDIR(st.st_mode)) {
            dir = resolved;
        }
    }
    return dir;
}

bool IsAscii(std::string_view name) {
    for (char c : name) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

bool StatIsDir(const std::string& path) {
    struct stat st {};
    return stat(path.empty() ? "/" : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Join(const std::string& base, const std::vector<std::string_view>& parts,
                 std::size_t count) {
    std::string out = base;
    for (std::size_t i = 0; i < count; ++i) {
        out += '/';
        out += parts[i];
    }
    return out;
}

}  // namespace

void ForgetDrives() {
    {
        std::lock_guard lock(g_drivesMutex);
        for (auto& dir : g_driveDirs) dir.clear();
    }
    ForgetFolders();
}

std::string_view BaseName(std::string_view hostPath) {
    std::size_t slash = hostPath.rfind('/');
    return slash == std::string_view::npos ? hostPath : hostPath.substr(slash + 1);
}

std::optional<HostPath> Resolve(std::string_view machinePath) {
    if (machinePath.empty()) return std::nullopt;

    // The folder the path starts from: a drive's folder, the host's root or its current one.
    std::string base;
    std::string_view rest = machinePath;
    bool onDrive = false;
    const char first = machinePath[0];
    if (machinePath.size() >= 2 && machinePath[1] == ':' &&
        ((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z'))) {
        base = DriveDir(FoldAscii(first) - 'a');
        if (base.empty()) return std::nullopt;
        rest = machinePath.substr(2);
        onDrive = true;
    } else if (!IsSeparator(first)) {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) return std::nullopt;
        base = cwd;
        if (base == "/") base.clear();
    }

    // Components, with "." dropped and ".." taken back; on a drive ".." stops at its root.
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && IsSeparator(rest[i])) ++i;
        std::size_t end = i;
        while (end < rest.size() && !IsSeparator(rest[end])) ++end;
        std::string_view part = rest.substr(i, end - i);
        i = end;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
                continue;
            }
            if (onDrive) continue;
        }
        parts.push_back(part);
    }

    HostPath out;
    out.isDriveRoot = onDrive && parts.empty();
    out.path = Join(base, parts, parts.size());
    if (out.path.empty()) out.path = "/";
    if (out.path.size() >= PATH_MAX) return std::nullopt;

    // The folder exists as spelt: only the last name may differ in case. Looking into the
    // folder (its remembered names, or reading it) is also the test that it exists.
    const std::string parent = parts.empty() ? std::string() : Join(base, parts, parts.size() - 1);
    FolderStamp seen;
    auto inParent = [&](const std::string& folded) -> HostPath&& {
        out.folder = seen;
        out.parentExists = true;
        if (!folded.empty()) {
            std::string candidate = parent + "/" + folded;
            if (stat(candidate.c_str(), &out.st) == 0) {
                out.exists = true;
                out.path = std::move(candidate);
            }
        }
        return std::move(out);
    };

    // A new name in a folder whose names are at hand (the usual case for a file being made):
    // the folder's stat() tells whether they are still current, and then that the name is
    // not there in any case, so the lookup of the whole path would only fail. Only for ASCII
    // names: a folder that matches names ignoring case itself may fold others too.
    if (!parts.empty() && IsAscii(parts.back()) && ListedAbsent(parent, parts.back())) {
        if (auto folded = FindFolded(parent, parts.back(), &seen)) return inParent(*folded);
    }

    // Fast path: everything is spelt as on disk.
    if (stat(out.path.c_str(), &out.st) == 0) {
        out.exists = true;
        out.parentExists = true;
        return out;
    }
    if (parts.empty()) return out;  // a drive folder that has gone

    // The usual case for a new file in a folder not looked into yet.
    if (auto folded = FindFolded(parent, parts.back(), &seen)) return inParent(*folded);

    // Component by component: the exact name, else a match ignoring case.
    std::string resolved = base;
    std::size_t matched = 0;
    for (; matched + 1 < parts.size(); ++matched) {
        std::string next = resolved + "/" + std::string(parts[matched]);
        if (!StatIsDir(next)) {
            auto folded = FindFolded(resolved, parts[matched]);
            if (!folded || folded->empty()) break;
            next = resolved + "/" + *folded;
            if (!StatIsDir(next)) break;
        }
        resolved = std::move(next);
    }
    out.parentExists = matched + 1 == parts.size();
    if (out.parentExists) {
        auto folded = FindFolded(resolved, parts.back(), &seen);
        if (folded) out.folder = seen;
        if (folded && !folded->empty()) {
            std::string candidate = resolved + "/" + *folded;
            if (stat(candidate.c_str(), &out.st) == 0) {
                out.exists = true;
                out.path = std::move(candidate);
                return out;
            }
        }
    }
    // Missing components keep their spelling.
    for (std::size_t k = matched; k < parts.size(); ++k) {
        resolved += '/';
        resolved += parts[k];
    }
    out.path = std::move(resolved);
    if (out.path.size() >= PATH_MAX) return std::nullopt;
    return out;
}

std::optional<std::string> ToHost(std::string_view machinePath) {
    auto resolved = Resolve(machinePath);
    if (!resolved) return std::nullopt;
    return std::move(resolved->path);
}

std::string ToMachine(const std::string& hostPath) {
    char buffer[PATH_MAX];
    std::string canonical = realpath(hostPath.c_str(), buffer) ? std::string(buffer) : hostPath;

    // The drive whose folder holds the path most closely.
    const std::string devices = Root() + "/dosdevices";
    int bestDrive = -1;
    std::size_t bestLength = 0;
    if (DIR* stream = opendir(devices.c_str())) {
        while (dirent* entry = readdir(stream)) {
            const char* name = entry->d_name;
            if (name[0] == 0 || name[1] != ':' || name[2] != 0) continue;
            int index = FoldAscii(name[0]) - 'a';
            if (index < 0 || index >= 26) continue;
            std::string dir = DriveDir(index);
            if (dir.empty() || canonical.compare(0, dir.size(), dir) != 0) continue;
            if (canonical.size() != dir.size() && canonical[dir.size()] != '/') continue;
            // The deepest drive folder wins; of two links to one folder, the first letter.
            if (dir.size() > bestLength || (dir.size() == bestLength && index < bestDrive)) {
                bestDrive = index;
                bestLength = dir.size();
            }
        }
        closedir(stream);
    }
    if (bestDrive < 0) return canonical;

    std::string out;
    out += static_cast<char>('A' + bestDrive);
    out += ":\\";
    std::string_view tail = std::string_view(canonical).substr(bestLength);
    while (!tail.empty() && tail.front() == '/') tail.remove_prefix(1);
    for (char c : tail) out += c == '/' ? '\\' : c;
    return out;
}

}  // namespace pg::machine
