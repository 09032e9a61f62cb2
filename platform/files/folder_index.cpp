// Finding a name in a folder ignoring case, without reading the folder every time.
//
// A folder's names are read once and kept with the folder's stamp (inode, change and
// modification times, and a count of the changes this process's file calls began or ended
// there). A later lookup that finds the same stamp uses them: one fstat() instead of reading
// the folder. A change from outside moves the times, so the names are read again.
//
// A stamp alone proves nothing while its times are as new as the clock that file systems stamp
// changes with: a change made in the same tick, or within the file system's time granularity
// (2 s at the coarsest), may leave them as they were. A folder only read is trusted once its
// times are older than any granularity; until then its names serve as the hint of ListedAbsent
// only, and each lookup reads them again.
//
// A folder that this process changes is watched (folder_watch.cpp) from before its names are
// next read: each name made, removed or renamed there by anyone is queued by the kernel, and
// the queue is read before kept names are used. A watch is only set up for such folders, since
// the kernel's teardown of a watch queue costs a process milliseconds at its exit. In a watched
// folder every change shows in the queue, so a file call of ours that adds or removes a name
// edits the kept names: the call expects at most one event for its own name, and any other
// event, or a second one for its name, drops them. The kernel queues a change's event before
// the change's system call returns, so the call does not read the queue itself: its edit is made
// at once and its event awaited in the next read of the queue, which every use of kept names
// makes first (a rollback's removals read it once every kMaxEndedChanges calls). The folder's
// times after our own change are taken at the next lookup, which reads the queue first.
// The folder's own attribute bits are kept with its names, as long as the stamp holds.
// This is the cached implementation of the folder-names layer (folder_names.h); the machine is
// opened with it unless PGSETUP_FOLDER_CACHE=off chooses the plain one.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/files/beneath.h"
#include "platform/files/folder_names.h"
#include "platform/files/folder_watch.h"
#include "platform/files/host_files.h"
#include "platform/files/names.h"
#include "platform/testing.h"

namespace pg::machine {
namespace {

// The coarsest time granularity of a file system we may meet (FAT's 2 s), with a margin.
constexpr time_t kSettledSeconds = 3;

struct Listing {
    FolderStamp stamp;
    // Watched, or the stamp's times were older than kSettledSeconds when read.
    bool settled = false;
    // The folder was watched from before its names were read.
    bool watched = false;
    // A change of ours moved the times: the next lookup takes them, once the queue shows that
    // nobody else changed the folder.
    bool timesPending = false;
    // folded name -> the names on disk, in byte order (a host folder may hold several)
    std::unordered_map<std::string, std::vector<std::string>> byFolded;
    std::uint64_t lastUse = 0;
    // The folder's own stored attribute bits, once read while the stamp was current: only a
    // change that moves the stamp changes them, and the names our calls add or remove don't.
    std::optional<DWORD> bits;
};

// The folders whose names are kept, the least recently used dropped first. A run works through
// its folders one after another and seldom comes back to one, so a few dozen serve it as well
// as hundreds would; and the kept names, not the journal, would otherwise be what grows with
// the size of a large install (some 150 bytes a name).
constexpr std::size_t kMaxFolders = 64;

std::mutex g_indexMutex;
std::unordered_map<std::string, Listing> g_listings;
std::unordered_map<std::string, std::uint64_t> g_ourChanges;  // kept while the root is in use
std::uint64_t g_uses = 0;
// Names our calls are changing now, per folder: their events are ours, and are counted.
struct Changing {
    std::uint64_t call;
    std::string name;
    int events = 0;
    std::uint64_t begun = 0;  // the folder's count of our changes once this one began
    // Once the call has ended in a watched folder: the events its change queued (0 or 1),
    // which the next read of the queue must show.
    int expected = -1;
    bool ended() const { return expected >= 0; }
};
std::unordered_map<std::string, std::vector<Changing>> g_changing;
// How many ended calls await the next read of the queue, and how many may: a run of removals
// that looks nothing up reads the queue every so many calls, so that neither the awaited calls
// nor the kernel's queue grow without end.
std::size_t g_ended = 0;
constexpr std::size_t kMaxEndedChanges = 256;
std::uint64_t g_folderReads = 0;
// Bumped whenever a folder's names are found changed by someone else.
std::unordered_map<std::string, std::uint64_t> g_changedCount;
// Bumped by each forgetting of the index, which starts the counts above again from zero (they
// are kept per folder only while the machine root is in use). A count back at the value a
// lookup saw before its read says nothing once the index was forgotten meanwhile: the lookup
// checks the generation as well.
std::uint64_t g_generation = 0;
// Tells the changes being made apart.
std::uint64_t g_calls = 0;

bool SameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

FolderStamp StampOf(const struct stat& st, std::uint64_t ourChanges) {
    return FolderStamp{st.st_dev, st.st_ino, st.st_mtim, st.st_ctim, ourChanges};
}

bool SameFolder(const FolderStamp& a, const FolderStamp& b) {
    return a.device == b.device && a.inode == b.inode && a.ourChanges == b.ourChanges;
}

bool Same(const FolderStamp& a, const FolderStamp& b) {
    return SameFolder(a, b) && SameTime(a.modified, b.modified) && SameTime(a.changed, b.changed);
}

// With the index mutex held and the queue just read: whether a listing shows the folder in the
// state now was taken in. Times moved by our own change are taken now, when the path still
// leads to the watched folder.
bool StillCurrent(Listing& listing, const FolderStamp& now) {
    if (listing.timesPending && listing.watched && SameFolder(listing.stamp, now)) {
        listing.stamp = now;
        listing.timesPending = false;
        return true;
    }
    return !listing.timesPending && Same(listing.stamp, now);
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

void Edit(Listing& listing, const std::string& name, NameChanged what) {
    if (what == NameChanged::Added) Enter(listing, name);
    if (what == NameChanged::Removed) Drop(listing, name);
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
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "-" + string + "-" inlined.
    static const std::string pid = [] {
        std::string text = "-";
        text += std::to_string(getpid());
        text += '-';
        return text;
    }();
    return name.size() > 5 && name.front() == '.' && name.substr(name.size() - 4) == ".tmp" &&
           name.find(pid) != std::string_view::npos;
}

// With the index mutex held, right after the queue was read: each ended call of ours has had
// its events by now. A call that saw more or fewer than its change queued shared its name with
// someone else's change, and the kept names of its folder go.
void SettleEndedChanges() {
    for (auto it = g_changing.begin(); it != g_changing.end();) {
        auto& calls = it->second;
        for (const Changing& call : calls) {
            if (call.ended() && call.events != call.expected) g_listings.erase(it->first);
        }
        calls.erase(std::remove_if(calls.begin(), calls.end(),
                                   [](const Changing& call) { return call.ended(); }),
                    calls.end());
        it = calls.empty() ? g_changing.erase(it) : std::next(it);
    }
    g_ended = 0;
}

// With the index mutex held: takes in what others changed in the watched folders.
void TakeInChanges() {
    watch::Drain(
        [](const std::string& dir, std::string_view name) {
            if (OurTemporaryName(name)) return true;
            auto it = g_changing.find(dir);
            if (it == g_changing.end()) return false;
            // The queue holds the events in the order of the changes: the oldest ended call of
            // this name still short of its events takes it; else every call of the name still
            // going; else the newest ended one, which then has one too many.
            Changing* lastEnded = nullptr;
            bool going = false;
            for (Changing& call : it->second) {
                if (call.name != name) continue;
                if (call.ended() && call.events < call.expected) {
                    ++call.events;
                    return true;
                }
                if (call.ended()) lastEnded = &call;
                going = going || !call.ended();
            }
            if (going) {
                for (Changing& call : it->second) {
                    if (call.name == name && !call.ended()) ++call.events;
                }
                return true;
            }
            if (lastEnded) ++lastEnded->events;
            return lastEnded != nullptr;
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
    if (g_ended > 0) SettleEndedChanges();
}

// With the index mutex held: the same, before names of dir are trusted or ours end there. Only
// a watched folder's events are queued, and its names are the only ones the queue vouches for:
// a folder not watched costs no read() of the queue.
void TakeInChangesTo(const std::string& dir) {
    if (watch::IsWatched(dir)) TakeInChanges();
}

// folderFd may be an O_PATH descriptor: the folder it names is opened for reading through it,
// the same folder whatever became of its path meanwhile.
bool ReadNames(int folderFd, Listing* listing) {
    const int listFd = OpenBeneath(folderFd, "", O_RDONLY | O_DIRECTORY);
    if (listFd < 0) return false;
    DIR* stream = fdopendir(listFd);
    if (!stream) {
        close(listFd);
        return false;
    }
    while (dirent* entry = readdir(stream)) Enter(*listing, entry->d_name);
    closedir(stream);
    std::lock_guard lock(g_indexMutex);
    ++g_folderReads;
    return true;
}

// With the index mutex held: the folder's listing when its stamp is the state st shows.
Listing* CurrentListing(const std::string& dir, const struct stat& st) {
    auto it = g_listings.find(dir);
    if (it == g_listings.end() || !it->second.settled) return nullptr;
    auto ours = g_ourChanges.find(dir);
    const FolderStamp now = StampOf(st, ours == g_ourChanges.end() ? 0 : ours->second);
    if (it->second.watched) {
        // The queue tells of any change to the folder's own attributes, however recent.
        TakeInChanges();
        it = g_listings.find(dir);
        if (it == g_listings.end()) return nullptr;
    }
    return StillCurrent(it->second, now) ? &it->second : nullptr;
}

class CachedFolderNames final : public FolderNames {
  public:
    std::optional<std::string> Find(int driveFd, const std::string& below, const std::string& dir,
                                    std::string_view name, FolderStamp* seen,
                                    OwnedFd* keepFolder) override;
    bool KnownAbsent(const std::string& dir, std::string_view name) override;
    std::uint64_t ChangeBegins(const NameChange& change) override;
    void ChangeEnds(std::uint64_t begun, const NameChange& change, NameChanged what) override;
    std::optional<DWORD> FolderBits(const std::string& dir, const struct stat& st) override;
    void KeepFolderBits(const std::string& dir, const struct stat& st, DWORD bits) override;
    void ForgetFolderBits(const std::string& dir) override;
    void ForgetAll() override;
    std::uint64_t Reads() override;
    std::size_t Watched() override;
};

std::optional<std::string> CachedFolderNames::Find(int driveFd, const std::string& below,
                                                   const std::string& dir, std::string_view name,
                                                   FolderStamp* seen, OwnedFd* keepFolder) {
    const std::string folded = names::Folded(name);
    std::uint64_t ours = 0;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(g_indexMutex);
        ours = g_ourChanges[dir];
        generation = g_generation;
    }
    // The clock first, then the stamp, then the names: a change after the stamp moves it, and
    // one made while we read shows in the next lookup.
    struct timespec before {};
    clock_gettime(CLOCK_REALTIME_COARSE, &before);
    // Opened only to be looked at (O_PATH): most lookups find its names kept, and the folder is
    // opened for reading only when they are read.
    OwnedFd folder(OpenBeneath(driveFd, below, O_PATH | O_DIRECTORY));
    struct stat st {};
    if (!folder.ok() || fstat(folder.get(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return std::nullopt;
    }
    const FolderStamp now = StampOf(st, ours);
    if (seen) *seen = now;
    Listing listing;
    listing.stamp = now;
    std::uint64_t changedBefore = 0;
    {
        std::lock_guard lock(g_indexMutex);
        TakeInChangesTo(dir);
        auto it = g_listings.find(dir);
        const bool sameCounts = g_generation == generation && g_ourChanges[dir] == ours;
        if (it != g_listings.end() && it->second.settled && sameCounts &&
            StillCurrent(it->second, now)) {
            it->second.lastUse = ++g_uses;
            if (keepFolder) *keepFolder = std::move(folder);
            return Lookup(it->second, folded, name);
        }
        // Watched from before the names are read, so that a change while they are read is
        // seen; only a folder we change, whose stamp moves under our own calls.
        if (ours > 0 && g_generation == generation) {
            listing.watched = watch::Watch(folder.get(), dir);
        }
        listing.settled = listing.watched;
        changedBefore = g_changedCount[dir];
    }
    if (!listing.settled) listing.settled = Settled(now, before);
    if (!ReadNames(folder.get(), &listing)) return std::nullopt;
    faults::Reached("NamesRead", dir);
    std::string found = Lookup(listing, folded, name);
    if (keepFolder) *keepFolder = std::move(folder);

    std::lock_guard lock(g_indexMutex);
    TakeInChangesTo(dir);
    // Kept only when no call of ours and nobody else changed the folder while we read.
    if (g_generation == generation && g_ourChanges[dir] == ours &&
        g_changedCount[dir] == changedBefore) {
        if (g_listings.size() >= kMaxFolders && !g_listings.count(dir)) EvictOldest();
        listing.lastUse = ++g_uses;
        g_listings[dir] = std::move(listing);
    }
    return found;
}

bool CachedFolderNames::KnownAbsent(const std::string& dir, std::string_view name) {
    const std::string folded = names::Folded(name);
    std::lock_guard lock(g_indexMutex);
    auto it = g_listings.find(dir);
    return it != g_listings.end() && it->second.byFolded.count(folded) == 0;
}

std::uint64_t CachedFolderNames::ChangeBegins(const NameChange& change) {
    std::lock_guard lock(g_indexMutex);
    const std::uint64_t begun = ++g_ourChanges[change.dir];
    g_changing[change.dir].push_back(Changing{++g_calls, change.name, 0, begun});
    return g_calls;
}

void CachedFolderNames::ChangeEnds(std::uint64_t call, const NameChange& change, NameChanged what) {
    const std::string& dir = change.dir;
    const std::string& name = change.name;
    const bool temporary = OurTemporaryName(name);
    std::lock_guard lock(g_indexMutex);
    auto& changing = g_changing[dir];
    auto mine = std::find_if(changing.begin(), changing.end(),
                             [call](const Changing& each) { return each.call == call; });
    const std::uint64_t begun = mine->begun;
    // A temporary name of ours is never kept, and its events are not counted.
    const int expected = what != NameChanged::Nothing && !temporary ? 1 : 0;
    const bool others = std::any_of(changing.begin(), changing.end(), [call](const Changing& c) {
        return !c.ended() && c.call != call;
    });
    const bool watched = watch::IsWatched(dir);
    if (watched) {
        // The events of this call are queued by now; the next read of the queue counts them.
        mine->expected = expected;
        ++g_ended;
    } else {
        changing.erase(mine);
        if (changing.empty()) g_changing.erase(dir);
    }
    const std::uint64_t ours = ++g_ourChanges[dir];
    if (g_ended >= kMaxEndedChanges) TakeInChanges();
    auto it = g_listings.find(dir);
    if (it == g_listings.end()) return;
    Listing& listing = it->second;
    if (listing.watched && watched) {
        // Every change since the names were read goes through the queue, and nobody else's
        // survives it; this call's own is at most the one event of its own name, none when it
        // changed nothing, which the next read of the queue checks. No other call of ours may
        // have run here meanwhile, since their edits could land in another order than their
        // changes did.
        if (!others && ours == begun + 1) {
            listing.stamp.ourChanges = ours;
            listing.timesPending = listing.timesPending || what != NameChanged::Nothing;
            if (!temporary) Edit(listing, name, what);
        } else {
            g_listings.erase(it);
        }
        return;
    }
    // Only this call's own beginning and end since its lookup saw the listing's state.
    // The folder the change was made in tells the state it left: should its path lead to
    // another folder by now, the next lookup finds that folder's stamp differ.
    const bool onlyOurs =
        change.seen && Same(listing.stamp, *change.seen) && change.seen->ourChanges + 2 == ours;
    struct stat st {};
    if (!onlyOurs || fstat(change.folderFd, &st) != 0) {
        g_listings.erase(it);
        return;
    }
    // The change just made stamps the folder now. Its names serve as a hint until a lookup
    // reads them again once the folder has settled.
    listing.stamp = StampOf(st, ours);
    listing.settled = false;
    if (!temporary) Edit(listing, name, what);
}

std::optional<DWORD> CachedFolderNames::FolderBits(const std::string& dir, const struct stat& st) {
    std::lock_guard lock(g_indexMutex);
    const Listing* listing = CurrentListing(dir, st);
    return listing ? listing->bits : std::nullopt;
}

void CachedFolderNames::KeepFolderBits(const std::string& dir, const struct stat& st, DWORD bits) {
    std::lock_guard lock(g_indexMutex);
    if (Listing* listing = CurrentListing(dir, st)) listing->bits = bits;
}

void CachedFolderNames::ForgetFolderBits(const std::string& dir) {
    std::lock_guard lock(g_indexMutex);
    auto it = g_listings.find(dir);
    if (it != g_listings.end()) it->second.bits.reset();
}

std::uint64_t CachedFolderNames::Reads() {
    std::lock_guard lock(g_indexMutex);
    return g_folderReads;
}

std::size_t CachedFolderNames::Watched() {
    std::lock_guard lock(g_indexMutex);
    return watch::Count();
}

void CachedFolderNames::ForgetAll() {
    std::lock_guard lock(g_indexMutex);
    // Ended calls await no events any more: the watches go, and their queued events with them.
    SettleEndedChanges();
    watch::UnwatchAll();
    g_listings.clear();
    g_ourChanges.clear();
    g_changedCount.clear();
    ++g_generation;
}

}  // namespace

FolderNames& CachedFolders() {
    static CachedFolderNames layer;
    return layer;
}

}  // namespace pg::machine
