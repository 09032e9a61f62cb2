// The folder-names layer: which entry of a folder a name matches ignoring case, as every lookup
// of a path asks it component by component. Two implementations stand behind one seam, chosen
// once when the machine is opened: the plain one reads the folder at each question; the cached
// one (folder_index.cpp) keeps the names of the folders it read, exact by the folders' stamps
// and the kernel's watches, and keeps each folder's own attribute bits with its names.
//
// Only the name-changing module (name_changes.h) tells this layer of changes: every name made,
// linked in, renamed or removed by this process goes through it.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/beneath.h"
#include "platform/win32/types.h"

namespace pg::machine {

// What identifies one state of a folder: its inode, its change and modification times, and
// how many changes the file calls of this process had begun or ended on it.
struct FolderStamp {
    dev_t device = 0;
    ino_t inode = 0;
    struct timespec modified {};
    struct timespec changed {};
    std::uint64_t ourChanges = 0;
};

// One change of one name, as the name-changing module tells it.
struct NameChange {
    const std::string& dir;                  // the folder's host path
    const std::string& name;                 // the name changed, in host spelling
    int folderFd;                            // the folder the change is made in
    const std::optional<FolderStamp>& seen;  // its state when the caller looked the name up
};

enum class NameChanged { Nothing, Added, Removed };

class FolderNames {
  public:
    virtual ~FolderNames() = default;

    // The entry of folder below (opened beneath driveFd; dir is its host path) whose name
    // matches name ignoring case: the exact name when it is there, else the first match in
    // byte order; "" when there is none, nullopt when below is not a folder. *seen receives the
    // folder's state that was looked at; *keepFolder (when given) the folder's descriptor.
    virtual std::optional<std::string> Find(int driveFd, const std::string& below,
                                            const std::string& dir, std::string_view name,
                                            FolderStamp* seen, OwnedFd* keepFolder) = 0;
    // True when the names of folder dir are at hand and none matches name ignoring case; looks
    // at nothing on disk, so it is a hint that Find confirms.
    virtual bool KnownAbsent(const std::string& dir, std::string_view name) = 0;

    // A change is begun before its system call and ended after it, on every way out; Begin's
    // answer is handed to End.
    virtual std::uint64_t ChangeBegins(const NameChange& change) = 0;
    virtual void ChangeEnds(std::uint64_t begun, const NameChange& change, NameChanged what) = 0;

    // The stored attribute bits of folder dir, while st (a stat of it just made) shows the state
    // they were read in; Keep stores them under that condition; Forget drops them.
    virtual std::optional<DWORD> FolderBits(const std::string& dir, const struct stat& st) = 0;
    virtual void KeepFolderBits(const std::string& dir, const struct stat& st, DWORD bits) = 0;
    virtual void ForgetFolderBits(const std::string& dir) = 0;

    // Drops everything kept (the root changed, or the run is over).
    virtual void ForgetAll() = 0;
    // How many times a folder's names were read from disk, and how many folders are watched.
    virtual std::uint64_t Reads() = 0;
    virtual std::size_t Watched() = 0;
};

// The layer the machine in use was opened with.
FolderNames& Folders();
// Chooses the layer, when the machine is opened: cached, or plain.
void OpenFolderNames(bool cached);
bool FolderNamesCached();

// The two implementations.
FolderNames& PlainFolders();
FolderNames& CachedFolders();

}  // namespace pg::machine
