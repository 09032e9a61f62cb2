// Attribute bits for file systems without user extended attributes (tmpfs before Linux 6.6,
// some network file systems): one small file per path in <root>/dosattrib, named by a hash
// of the path's real host path and holding the device and inode it belongs to, so an entry
// left by a file that is gone never passes to a new one. Used only on devices where an
// extended attribute call said "not supported".
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <mutex>
#include <set>

#include "platform/files/attribute_sidecar.h"
#include "platform/files/host_files.h"
#include "platform/files/machine.h"

namespace pg::machine::sidecar {
namespace {

std::mutex g_devicesMutex;
std::set<dev_t> g_devices;
std::atomic<bool> g_anyDevice{false};
std::atomic<unsigned> g_serial{0};

// The real path, also of a path just removed (through its folder's real path).
std::string RealPath(const std::string& hostPath) {
    char buffer[PATH_MAX];
    if (realpath(hostPath.c_str(), buffer)) return buffer;
    const std::size_t slash = hostPath.rfind('/');
    if (slash == std::string::npos || slash == 0) return hostPath;
    const std::string folder = hostPath.substr(0, slash);
    return (realpath(folder.c_str(), buffer) ? std::string(buffer) : folder) +
           hostPath.substr(slash);
}

std::string EntryPath(const std::string& realPath) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (unsigned char c : realPath) hash = (hash ^ c) * 1099511628211ull;
    char name[32];
    std::snprintf(name, sizeof name, "/dosattrib/%016" PRIx64, hash);
    return Root() + name;
}

}  // namespace

void NoteUnsupported(dev_t device) {
    std::lock_guard lock(g_devicesMutex);
    g_devices.insert(device);
    g_anyDevice.store(true, std::memory_order_release);
}

bool InUse(dev_t device) {
    if (!g_anyDevice.load(std::memory_order_acquire)) return false;
    std::lock_guard lock(g_devicesMutex);
    return g_devices.count(device) != 0;
}

std::optional<DWORD> Load(const std::string& hostPath, const struct stat& st) {
    const std::string real = RealPath(hostPath);
    FILE* in = std::fopen(EntryPath(real).c_str(), "r");
    if (!in) return std::nullopt;
    std::uintmax_t device = 0;
    std::uintmax_t inode = 0;
    unsigned bits = 0;
    char path[PATH_MAX + 1] = {};
    const bool read = std::fscanf(in, "%ju %ju %x ", &device, &inode, &bits) == 3 &&
                      std::fgets(path, sizeof path, in) != nullptr;
    std::fclose(in);
    if (!read || device != st.st_dev || inode != st.st_ino || real != path) return std::nullopt;
    return static_cast<DWORD>(bits);
}

bool Save(const std::string& hostPath, const struct stat& st, std::optional<DWORD> stored) {
    const std::string real = RealPath(hostPath);
    const std::string entry = EntryPath(real);
    if (!stored) return unlink(entry.c_str()) == 0 || errno == ENOENT;
    const std::string folder = Root() + "/dosattrib";
    mkdir(folder.c_str(), 0755);
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".%ld.%u", static_cast<long>(getpid()),
                  g_serial.fetch_add(1, std::memory_order_relaxed));
    const std::string temp = entry + suffix;
    FILE* out = std::fopen(temp.c_str(), "w");
    if (!out) return false;
    const bool written = std::fprintf(out, "%ju %ju %x %s", static_cast<std::uintmax_t>(st.st_dev),
                                      static_cast<std::uintmax_t>(st.st_ino),
                                      static_cast<unsigned>(*stored), real.c_str()) > 0;
    if (std::fclose(out) != 0 || !written || rename(temp.c_str(), entry.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}

void Forget(const std::string& hostPath, const struct stat& st) {
    if (InUse(st.st_dev)) Save(hostPath, st, std::nullopt);
}

}  // namespace pg::machine::sidecar
