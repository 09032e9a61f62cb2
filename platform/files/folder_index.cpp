// Finding a name in a folder ignoring case, without reading the folder every time.
//
// A folder's names are read once and kept with the folder's stamp (inode, change and
// modification times, and a count of the changes this process's file calls began or ended
// there). A later lookup that finds the same stamp uses them: one fstat() instead of reading
// the folder. A change from outside moves the times, so the names are read again. A file call
// that adds or removes a name enters it, when the folder saw no other change since the call's
// lookup (the count tells changes by other threads apart); otherwise the names are dropped.
// The folder's own attribute bits are kept with its names, as long as the stamp holds.
//
// A stamp alone proves nothing while its times are as new as the clock that file systems stamp
// changes with: a change made in the same tick, or within the file system's time granularity
// (2 s at the coarsest), may leave them as they were. So every folder whose names are kept is
// watched (folder_watch.cpp): each name made, removed or renamed there by anyone is queued by
// the kernel, and the queue is read before kept names are used. An event for a name that no
// call of ours was changing there drops the folder's names; a folder that cannot be watched is
// trusted only once its times are older than any granularity. Names read while the folder's
// times were that recent serve as the hint of ListedAbsent only.
// PGSETUP_FOLDER_CACHE=off, or UseFolderIndex(false), reads the folder on every lookup.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/files/beneath.h"
#include "platform/files/folder_watch.h"
#include "platform/files/host_files.h"
#include "platform/files/names.h"

namespace pg::machine {
namespace {

// The coarsest time granularity of a file system we may meet (FAT's 2 s), with a margin.
constexpr time_t kSettledSeconds = 3;

struct Listing {
    FolderStamp stamp;
    // Watched, or the stamp's times were older than kSettledSeconds when read.
    bool settled = false;
    // folded name -> the names on disk, in byte order (a host folder may hold several)
    std::unordered_map<std::string, std::vector<std::string>> byFolded;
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
// Names our calls are changing now, per folder: their events are ours.
std::unordered_map<std::string, std::vector<std::string>> g_changing;
// Bumped whenever a folder's names are found changed by someone else.
std::unordered_map<std::string, std::uint64_t> g_changedCount;

bool OffByEnvironment() {
    const char* value = std::getenv("PGSETUP_FOLDER_CACHE");
    return value != nullptr && std::strcmp(value, "off") == 0;
}

std::atomic<bool> g_inUse{!OffByEnvironment()};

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

// Whether a stamp's times are far enough behind a clock read before it was taken that any
// later change must move them.
bool Settled(const FolderStamp& stamp, const struct timespec& before) {
    const time_t newest = std::max(stamp.modified.tv_sec, stamp.changed.tv_sec);
    return newest + kSettledSeconds < before.tv_sec;
}

std::string Lookup(const Listing& listing, const std::string& folded, std::string_view exact) {
    auto it = listing.byFolded.find(folded);
    if (it == listing.byFolded.end()) return {};
    for (const std::string& name : it->second) {
        if (name == exact) return name;
    }
    return it->second.front();
}

void Enter(Listing& listing, const std::string& name) {
    auto& spelt = listing.byFolded[names::Folded(name)];
    auto at = std::lower_bound(spelt.begin(), spelt.end(), name);
    if (at == spelt.end() || *at != name) spelt.insert(at, name);
}

void Drop(Listing& listing, const std::string& name) {
    auto it = listing.byFolded.find(names::Folded(name));
    if (it == listing.byFolded.end()) return;
    auto& spelt = it->second;
    spelt.erase(std::remove(spelt.begin(), spelt.end(), name), spelt.end());
    if (spelt.empty()) listing.byFolded.erase(it);
}

void EvictOldest() {
    auto oldest = g_listings.begin();
    for (auto it = g_listings.begin(); it != g_listings.end(); ++it) {
        if (it->second.lastUse < oldest->second.lastUse) oldest = it;
    }
    if (oldest != g_listings.end()) {
        watch::Unwatch(oldest->first);
        g_listings.erase(oldest);
    }
}

// A temporary name of this process (".<tag>-<pid>-...tmp"), as its copies make beside a file.
bool OurTemporaryName(std::string_view name) {
    static const std::string pid = "-" + std::to_string(getpid()) + "-";
    return name.size() > 5 && name.front() == '.' && name.substr(name.size() - 4) == ".tmp" &&
           name.find(pid) != std::string_view::npos;
}

// With the index mutex held: takes in what others changed in the watched folders.
void TakeInChanges() {
    watch::Drain(
        [](const std::string& dir, std::string_view name) {
            if (OurTemporaryName(name)) return true;
            auto it = g_changing.find(dir);
            if (it == g_changing.end()) return false;
            return std::find(it->second.begin(), it->second.end(), name) != it->second.end();
        },
        [](const std::string& dir) {
            if (dir.empty()) {
                for (auto& [folder, listing] : g_listings) ++g_changedCount[folder];
                g_listings.clear();
                return;
            }
            ++g_changedCount[dir];
            g_listings.erase(dir);
        });
}

std::string FolderOf(const std::string& hostPath) {
    const std::size_t slash = hostPath.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : hostPath.substr(0, slash);
}

bool ReadNames(int folderFd, Listing* listing) {
    const int listFd = dup(folderFd);
    if (listFd < 0) return false;
    DIR* stream = fdopendir(listFd);
    if (!stream) {
        close(listFd);
        return false;
    }
    while (dirent* entry = readdir(stream)) Enter(*listing, entry->d_name);
    closedir(stream);
    return true;
}

}  // namespace

void UseFolderIndex(bool on) {
    g_inUse.store(on);
    ForgetFolders();
}

bool FolderIndexInUse() {
    return g_inUse.load(std::memory_order_relaxed);
}

std::optional<std::string> FindFolded(int driveFd, const std::string& below, const std::string& dir,
                                      std::string_view name, FolderStamp* seen) {
    const std::string folded = names::Folded(name);
    const bool indexed = FolderIndexInUse();
    std::uint64_t ours = 0;
    if (indexed) {
        std::lock_guard lock(g_indexMutex);
        ours = g_ourChanges[dir];
    }
    // The clock first, then the stamp, then the names: a change after the stamp moves it, and
    // one made while we read shows in the next lookup.
    struct timespec before {};
    clock_gettime(CLOCK_REALTIME_COARSE, &before);
    OwnedFd folder(OpenBeneath(driveFd, below, O_RDONLY | O_DIRECTORY));
    struct stat st {};
    if (!folder.ok() || fstat(folder.get(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return std::nullopt;
    }
    const FolderStamp now = StampOf(st, ours);
    if (seen) *seen = now;
    Listing listing;
    listing.stamp = now;
    std::uint64_t changedBefore = 0;
    if (indexed) {
        std::lock_guard lock(g_indexMutex);
        TakeInChanges();
        auto it = g_listings.find(dir);
        if (it != g_listings.end() && it->second.settled && Same(it->second.stamp, now) &&
            g_ourChanges[dir] == ours) {
            it->second.lastUse = ++g_uses;
            return Lookup(it->second, folded, name);
        }
        // Watched from before the names are read: a change while they are read is seen.
        listing.settled = watch::Watch(folder.get(), dir);
        changedBefore = g_changedCount[dir];
    }
    if (!listing.settled) listing.settled = Settled(now, before);
    if (!ReadNames(folder.get(), &listing)) return std::nullopt;
    std::string found = Lookup(listing, folded, name);
    if (!indexed) return found;

    std::lock_guard lock(g_indexMutex);
    TakeInChanges();
    // Kept only when no call of ours and nobody else changed the folder while we read.
    if (g_ourChanges[dir] == ours && g_changedCount[dir] == changedBefore) {
        if (g_listings.size() >= kMaxFolders && !g_listings.count(dir)) EvictOldest();
        listing.lastUse = ++g_uses;
        g_listings[dir] = std::move(listing);
    }
    return found;
}

bool ListedAbsent(const std::string& dir, std::string_view name) {
    if (!FolderIndexInUse()) return false;
    const std::string folded = names::Folded(name);
    std::lock_guard lock(g_indexMutex);
    auto it = g_listings.find(dir);
    return it != g_listings.end() && it->second.byFolded.count(folded) == 0;
}

FolderChange::FolderChange(const HostPath& path) : path_(path) {
    const std::string dir = FolderOf(path.path);
    std::lock_guard lock(g_indexMutex);
    ++g_ourChanges[dir];
    g_changing[dir].push_back(std::string(BaseName(path.path)));
}

FolderChange::~FolderChange() {
    const std::string dir = FolderOf(path_.path);
    const std::string name(BaseName(path_.path));
    std::lock_guard lock(g_indexMutex);
    // The events of this call are queued by now: taken in while its name is still ours.
    TakeInChanges();
    auto& changing = g_changing[dir];
    changing.erase(std::find(changing.begin(), changing.end(), name));
    if (changing.empty()) g_changing.erase(dir);
    const std::uint64_t ours = ++g_ourChanges[dir];
    auto it = g_listings.find(dir);
    if (it == g_listings.end()) return;
    // Only this call's own beginning and end since its lookup saw the listing's state.
    const bool onlyOurs = path_.folder && Same(it->second.stamp, *path_.folder) &&
                          path_.folder->ourChanges + 2 == ours;
    struct stat st {};
    OwnedFd folder(onlyOurs ? OpenBeneath(path_.driveFd, ParentBelow(path_.below), O_PATH) : -1);
    if (!folder.ok() || fstat(folder.get(), &st) != 0) {
        g_listings.erase(it);
        return;
    }
    // The change just made stamps the folder now. A watched folder's names stay trusted, since
    // any other change shows in its queue; otherwise they serve as a hint until a lookup reads
    // them again once the folder has settled.
    Listing& listing = it->second;
    listing.stamp = StampOf(st, ours);
    if (!watch::IsWatched(dir)) listing.settled = false;
    if (change_ > 0) {
        Enter(listing, name);
    } else if (change_ < 0) {
        Drop(listing, name);
    }
}

// With the index mutex held: the folder's listing when its stamp is the state st shows.
Listing* CurrentListing(const std::string& dir, const struct stat& st) {
    auto it = g_listings.find(dir);
    if (it == g_listings.end() || !it->second.settled) return nullptr;
    auto ours = g_ourChanges.find(dir);
    const FolderStamp now = StampOf(st, ours == g_ourChanges.end() ? 0 : ours->second);
    return Same(it->second.stamp, now) ? &it->second : nullptr;
}

std::optional<DWORD> ListedFolderBits(const std::string& dir, const struct stat& st) {
    if (!FolderIndexInUse()) return std::nullopt;
    std::lock_guard lock(g_indexMutex);
    const Listing* listing = CurrentListing(dir, st);
    return listing ? listing->bits : std::nullopt;
}

void KeepListedFolderBits(const std::string& dir, const struct stat& st, DWORD bits) {
    if (!FolderIndexInUse()) return;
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
    watch::UnwatchAll();
    g_listings.clear();
    g_ourChanges.clear();
    g_changedCount.clear();
}

}  // namespace pg::machine
