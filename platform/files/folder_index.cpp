// Finding a name in a folder ignoring case, without reading the folder every time.
//
// A folder's names are read once and kept with the folder's stamp (inode, change and
// modification times, and a count of the changes this process's file calls began or ended
// there). A later lookup that finds the same stamp uses them: one stat() instead of reading
// the folder. A change from outside moves the times, so the names are read again. A file call
// that adds or removes a name enters it, when the folder saw no other change since the call's
// lookup (the count tells changes by other threads apart); otherwise the names are dropped.
// The folder's own attribute bits are kept with its names, as long as the stamp holds.
// Limits: another process's change to a folder made during one of our calls on it is taken
// in with ours, and on file systems with coarse timestamps (before Linux 6.13's fine-grained
// ones) a change in the same clock tick as the last look could go unseen.
#include <dirent.h>
#include <sys/stat.h>

#include <mutex>
#include <optional>
#include <unordered_map>

#include "platform/files/host_files.h"

namespace pg::machine {
namespace {

struct Listing {
    FolderStamp stamp;
    std::unordered_map<std::string, std::string> byFolded;  // folded name -> name on disk
    std::uint64_t lastUse = 0;
    // The folder's own stored attribute bits, once read while the stamp was current: only a
    // change that moves the stamp changes them, and the names our calls add or remove don't.
    std::optional<DWORD> bits;
};

constexpr std::size_t kMaxFolders = 256;

std::mutex g_indexMutex;
std::unordered_map<std::string, Listing> g_listings;
std::unordered_map<std::string, std::uint64_t> g_ourChanges;  // kept while the root is in use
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

FolderStamp StampOf(const struct stat& st, std::uint64_t ourChanges) {
    return FolderStamp{st.st_dev, st.st_ino, st.st_mtim, st.st_ctim, ourChanges};
}

bool Same(const FolderStamp& a, const FolderStamp& b) {
    return a.device == b.device && a.inode == b.inode && SameTime(a.modified, b.modified) &&
           SameTime(a.changed, b.changed) && a.ourChanges == b.ourChanges;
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

std::string FolderOf(const std::string& hostPath) {
    const std::size_t slash = hostPath.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : hostPath.substr(0, slash);
}

}  // namespace

std::optional<std::string> FindFolded(const std::string& dir, std::string_view name,
                                      FolderStamp* seen) {
    const std::string path = dir.empty() ? "/" : dir;
    const std::string folded = Folded(name);
    std::uint64_t ours = 0;
    {
        std::lock_guard lock(g_indexMutex);
        ours = g_ourChanges[path];
    }
    // Stamped before reading: a change while we read moves the stamp, and the next lookup
    // reads again.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    const FolderStamp now = StampOf(st, ours);
    if (seen) *seen = now;
    {
        std::lock_guard lock(g_indexMutex);
        auto it = g_listings.find(path);
        if (it != g_listings.end() && Same(it->second.stamp, now) && g_ourChanges[path] == ours) {
            it->second.lastUse = ++g_uses;
            return Lookup(it->second, folded);
        }
    }
    Listing listing;
    listing.stamp = now;
    DIR* stream = opendir(path.c_str());
    if (!stream) return std::nullopt;
    while (dirent* entry = readdir(stream)) {
        listing.byFolded.emplace(Folded(entry->d_name), entry->d_name);
    }
    closedir(stream);
    std::string found = Lookup(listing, folded);

    std::lock_guard lock(g_indexMutex);
    if (g_ourChanges[path] == ours) {  // no call of ours changed the folder while we read
        if (g_listings.size() >= kMaxFolders && !g_listings.count(path)) EvictOldest();
        listing.lastUse = ++g_uses;
        g_listings[path] = std::move(listing);
    }
    return found;
}

bool ListedAbsent(const std::string& dir, std::string_view name) {
    const std::string path = dir.empty() ? "/" : dir;
    const std::string folded = Folded(name);
    std::lock_guard lock(g_indexMutex);
    auto it = g_listings.find(path);
    return it != g_listings.end() && it->second.byFolded.count(folded) == 0;
}

FolderChange::FolderChange(const HostPath& path) : path_(path) {
    const std::string dir = FolderOf(path.path);
    std::lock_guard lock(g_indexMutex);
    ++g_ourChanges[dir];
}

FolderChange::~FolderChange() {
    const std::string dir = FolderOf(path_.path);
    std::lock_guard lock(g_indexMutex);
    const std::uint64_t ours = ++g_ourChanges[dir];
    auto it = g_listings.find(dir);
    if (it == g_listings.end()) return;
    // Only this call's own beginning and end since its lookup saw the listing's state.
    const bool onlyOurs = path_.folder && Same(it->second.stamp, *path_.folder) &&
                          path_.folder->ourChanges + 2 == ours;
    struct stat st {};
    if (!onlyOurs || stat(dir.c_str(), &st) != 0) {
        g_listings.erase(it);
        return;
    }
    Listing& listing = it->second;
    listing.stamp = StampOf(st, ours);
    const std::string name = path_.path.substr(path_.path.rfind('/') + 1);
    const std::string folded = Folded(name);
    if (change_ > 0) {
        listing.byFolded.emplace(folded, name);
    } else if (change_ < 0 && Lookup(listing, folded) == name) {
        listing.byFolded.erase(folded);
    }
}

// With the index mutex held: the folder's listing when its stamp is the state st shows.
Listing* CurrentListing(const std::string& dir, const struct stat& st) {
    auto it = g_listings.find(dir);
    if (it == g_listings.end()) return nullptr;
    auto ours = g_ourChanges.find(dir);
    const FolderStamp now = StampOf(st, ours == g_ourChanges.end() ? 0 : ours->second);
    return Same(it->second.stamp, now) ? &it->second : nullptr;
}

std::optional<DWORD> ListedFolderBits(const std::string& dir, const struct stat& st) {
    std::lock_guard lock(g_indexMutex);
    const Listing* listing = CurrentListing(dir, st);
    return listing ? listing->bits : std::nullopt;
}

void KeepListedFolderBits(const std::string& dir, const struct stat& st, DWORD bits) {
    std::lock_guard lock(g_indexMutex);
    if (Listing* listing = CurrentListing(dir, st)) listing->bits = bits;
}

void ForgetListedFolderBits(const std::string& dir) {
    std::lock_guard lock(g_indexMutex);
    auto it = g_listings.find(dir);
    if (it != g_listings.end()) it->second.bits.reset();
}

void ForgetFolders() {
    std::lock_guard lock(g_indexMutex);
    g_listings.clear();
    g_ourChanges.clear();
}

}  // namespace pg::machine
