// Finding a name in a folder ignoring case, without reading the folder every time.
//
// A folder's names are read once and kept with the folder's inode and its change and
// modification times; a later lookup that finds the same stamps uses them (one stat()
// instead of reading the folder). Any change made to the folder from outside moves its
// stamps, so the names are read again; changes made by the file calls themselves are
// entered as they happen. On file systems with coarse timestamps, a change by another
// process in the same clock tick as ours could go unseen; kernels from 6.13 give such a
// change a finer time, since the folder's times were looked at.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "platform/files/host_files.h"

namespace pg::machine {
namespace {

struct Listing {
    dev_t device = 0;
    ino_t inode = 0;
    struct timespec modified {};
    struct timespec changed {};
    std::unordered_map<std::string, std::string> byFolded;  // folded name -> name on disk
    std::uint64_t lastUse = 0;
};

constexpr std::size_t kMaxFolders = 256;

std::mutex g_indexMutex;
std::unordered_map<std::string, Listing> g_listings;
std::uint64_t g_uses = 0;

std::string Folded(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool Current(const Listing& listing, const struct stat& st) {
    return listing.device == st.st_dev && listing.inode == st.st_ino &&
           SameTime(listing.modified, st.st_mtim) && SameTime(listing.changed, st.st_ctim);
}

void Stamp(Listing& listing, const struct stat& st) {
    listing.device = st.st_dev;
    listing.inode = st.st_ino;
    listing.modified = st.st_mtim;
    listing.changed = st.st_ctim;
}

std::string Lookup(const Listing& listing, const std::string& folded) {
    auto it = listing.byFolded.find(folded);
    return it == listing.byFolded.end() ? std::string() : it->second;
}

void EvictOldest() {
    auto oldest = g_listings.begin();
    for (auto it = g_listings.begin(); it != g_listings.end(); ++it) {
        if (it->second.lastUse < oldest->second.lastUse) oldest = it;
    }
    if (oldest != g_listings.end()) g_listings.erase(oldest);
}

}  // namespace

std::optional<std::string> FindFolded(const std::string& dir, std::string_view name) {
    const std::string path = dir.empty() ? "/" : dir;
    const std::string folded = Folded(name);
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    {
        std::lock_guard lock(g_indexMutex);
        auto it = g_listings.find(path);
        if (it != g_listings.end() && Current(it->second, st)) {
            it->second.lastUse = ++g_uses;
            return Lookup(it->second, folded);
        }
    }
    // Stamped before reading: a change while we read moves the stamps, and the next lookup
    // reads again.
    Listing listing;
    Stamp(listing, st);
    DIR* stream = opendir(path.c_str());
    if (!stream) return std::nullopt;
    while (dirent* entry = readdir(stream)) {
        listing.byFolded.emplace(Folded(entry->d_name), entry->d_name);
    }
    closedir(stream);
    std::string found = Lookup(listing, folded);

    std::lock_guard lock(g_indexMutex);
    if (g_listings.size() >= kMaxFolders && !g_listings.count(path)) EvictOldest();
    listing.lastUse = ++g_uses;
    g_listings[path] = std::move(listing);
    return found;
}

void NoteEntryChanged(const std::string& hostPath, bool added) {
    const std::size_t slash = hostPath.rfind('/');
    if (slash == std::string::npos) return;
    const std::string dir = slash == 0 ? "/" : hostPath.substr(0, slash);
    const std::string name = hostPath.substr(slash + 1);
    {
        std::lock_guard lock(g_indexMutex);
        if (!g_listings.count(dir)) return;
    }
    struct stat st {};
    const bool stamped = stat(dir.c_str(), &st) == 0;
    std::lock_guard lock(g_indexMutex);
    auto it = g_listings.find(dir);
    if (it == g_listings.end()) return;
    if (!stamped) {
        g_listings.erase(it);
        return;
    }
    Listing& listing = it->second;
    Stamp(listing, st);
    const std::string folded = Folded(name);
    if (added) {
        listing.byFolded.emplace(folded, name);
    } else if (Lookup(listing, folded) == name) {
        listing.byFolded.erase(folded);
    }
}

void ForgetFolders() {
    std::lock_guard lock(g_indexMutex);
    g_listings.clear();
}

}  // namespace pg::machine
