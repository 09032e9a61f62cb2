// The plain folder-names layer, which reads the folder at every question, and the choice of
// the layer the machine is opened with.
#include "platform/files/folder_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>

#include "platform/files/names.h"
#include "platform/tuning.h"

namespace pg::machine {
namespace {

// Keeps no names between calls, so notices of changes and attribute bits have nothing to update;
// its one piece of state is an atomic counter, which needs no mutex.
class PlainFolderNames final : public FolderNames {
  public:
    std::optional<std::string> Find(int driveFd, const std::string& below, const std::string&,
                                    std::string_view name, FolderStamp* seen,
                                    OwnedFd* keepFolder) override {
        OwnedFd folder(OpenBeneath(driveFd, below, O_PATH | O_DIRECTORY));
        struct stat st {};
        if (!folder.ok() || fstat(folder.get(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            return std::nullopt;
        }
        // The count of our changes stays 0 because ChangeBegins and ChangeEnds count nothing here.
        if (seen) *seen = FolderStamp{st.st_dev, st.st_ino, st.st_mtim, st.st_ctim, 0};
        // An O_PATH descriptor cannot be read, so the folder is opened again through it: the names
        // come from the folder just stamped, even if its path has changed meanwhile.
        const int listFd = OpenBeneath(folder.get(), "", O_RDONLY | O_DIRECTORY);
        if (listFd < 0) return std::nullopt;
        DIR* stream = fdopendir(listFd);
        if (!stream) {
            // fdopendir() takes over the descriptor only when it succeeds; after that closedir()
            // closes it.
            close(listFd);
            return std::nullopt;
        }
        reads_.fetch_add(1, std::memory_order_relaxed);
        const std::string folded = names::Folded(name);
        std::string found;
        while (const dirent* entry = readdir(stream)) {
            const std::string_view entryName(entry->d_name);
            if (entryName == name) {
                found = entryName;
                break;
            }
            // readdir() gives no useful order, so the smallest match is kept: for "readme",
            // "README" replaces "Readme" since 'E' sorts before 'e'. Comparing first spares
            // folding names that could not win.
            if ((found.empty() || entryName < found) && names::Folded(entryName) == folded) {
                found = entryName;
            }
        }
        closedir(stream);
        if (keepFolder) *keepFolder = std::move(folder);
        return found;
    }
    // False means only "not known", which sends the caller to Find.
    bool KnownAbsent(const std::string&, std::string_view) override { return false; }
    std::uint64_t ChangeBegins(const NameChange&) override { return 0; }
    void ChangeEnds(std::uint64_t, const NameChange&, NameChanged) override {}
    std::optional<DWORD> FolderBits(const std::string&, const struct stat&) override {
        return std::nullopt;
    }
    void KeepFolderBits(const std::string&, const struct stat&, DWORD) override {}
    void ForgetFolderBits(const std::string&) override {}
    void ForgetAll() override {}
    std::uint64_t Reads() override { return reads_.load(std::memory_order_relaxed); }
    std::size_t Watched() override { return 0; }

  private:
    std::atomic<std::uint64_t> reads_{0};
};

std::atomic<FolderNames*> g_layer{nullptr};

}  // namespace

FolderNames& PlainFolders() {
    static PlainFolderNames layer;
    return layer;
}

FolderNames& Folders() {
    FolderNames* layer = g_layer.load(std::memory_order_acquire);
    if (layer) return *layer;
    // Until a layer is opened, the choice is worked out at each call and not stored.
    return tuning::FromEnvironment().folderCache ? CachedFolders() : PlainFolders();
}

void OpenFolderNames(bool cached) {
    FolderNames& chosen = cached ? CachedFolders() : PlainFolders();
    FolderNames* was = g_layer.exchange(&chosen, std::memory_order_acq_rel);
    // Reopening the same layer empties it too.
    if (was) was->ForgetAll();
    chosen.ForgetAll();
}

bool FolderNamesCached() {
    return &Folders() == &CachedFolders();
}

}  // namespace pg::machine
