// What the file calls share inside the platform: a machine path resolved to a host path
// together with what one stat() found there, errno to Win32 errors, and file times.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/beneath.h"
#include "platform/win32/kernel32.h"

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

struct HostPath {
    std::string path;           // the host path, with existing components as found on disk
    std::string below;          // the same below the drive's folder ("" for the drive's root)
    int driveFd = -1;           // the drive's open folder (kept by the drive table)
    bool exists = false;        // something is there (stat() succeeded, links followed)
    bool parentExists = false;  // the folder that holds it exists
    bool isDriveRoot = false;   // "X:\" itself
    struct stat st {};          // valid when exists
    // The state in which the folder that holds it was looked at, when the lookup had to
    // look into it (the name was not there as spelt).
    std::optional<FolderStamp> folder;
    // What the lookup opened on its way and kept for its caller (Resolve's keep, with the fewer
    // calls on), each opened beneath the drive like any open of the path: acting on one acts on
    // what the lookup found, as an open of the same path right after it would, one open and one
    // close fewer. Closed with the HostPath unless released.
    OwnedFd readable;  // the file itself, open for reading: a regular file only
    OwnedFd holder;    // the folder that holds it, when the lookup read its names or was
                       // asked for it (kKeepNameHolder)
};

// What Resolve keeps open for its caller, when it opens it on the way anyway (see HostPath).
enum ResolveKeep : unsigned {
    kKeepNothing = 0,
    kKeepReadable = 1,  // a regular file found is opened for reading instead of by O_PATH
    kKeepHolder = 2,    // the folder whose names were read, for a call that changes it
    // The folder that holds an existing name, for a call that changes the name itself: the
    // name looked at in it (as spelt, its link not followed) instead of by its whole path.
    kKeepNameHolder = 4,
};

// ToHost, plus what the lookup learnt on the way: no second stat() needed by the caller.
// nullopt with *error set (when given) for a path that cannot be used or reached: a bad name
// (ERROR_INVALID_NAME), a device name (ERROR_ACCESS_DENIED), an unknown drive or a link that
// leads out of the drive (ERROR_PATH_NOT_FOUND), a host path too long
// (ERROR_FILENAME_EXCED_RANGE).
std::optional<HostPath> Resolve(std::string_view machinePath, DWORD* error = nullptr,
                                unsigned keep = kKeepNothing);

// The off switch of the file calls' shortcuts (also PGSETUP_FEWER_CALLS=off): the descriptors
// a call takes over from its lookup, a copy linked by its own descriptor, and a copy made with
// its final mode. Off, each call opens what it acts on again by its path, links a copy through
// its /proc/self/fd name and gives it its mode afterwards.
void UseFewerCalls(bool on);
bool FewerCallsInUse();

// The attribute word of an existing path, given its stat().
DWORD ComposeAttributes(const std::string& hostPath, const struct stat& st);

// Copies the attribute bits kept beside the mode (user.DOSATTRIB) from an open source file
// to an open copy; false only when they exist and cannot be written. Bits that must go to the
// sidecar are handed back in *afterRename, to be stored once the copy has its name.
bool CopyStoredAttributes(const std::string& fromPath, const struct stat& fromSt, int fromFd,
                          int toFd, std::optional<DWORD>* afterRename);
// Stores the bits beside the mode for an open file (the word without read-only and directory);
// hostPath is its name for the stored-bits caches.
bool StoreAttributeBitsAt(int fd, const std::string& hostPath, DWORD bits);
// Writes the attribute word of an open file (any descriptor, O_PATH included; hostPath is its
// name for the caches); false with errno.
bool WriteAttributesAt(int fd, const std::string& hostPath, DWORD attributes);
// The same for a looked-up path, opened beneath its drive first: 0 or the Win32 error
// (ERROR_PATH_NOT_FOUND when the path now leads out of the drive).
DWORD WriteAttributesOf(const HostPath& path, DWORD attributes);

// Stored bits on file systems without user extended attributes.
namespace sidecar {
void NoteUnsupported(dev_t device);
bool InUse(dev_t device);
std::optional<DWORD> Load(const std::string& hostPath, const struct stat& st);
bool Save(const std::string& hostPath, const struct stat& st, std::optional<DWORD> stored);
// Drops the entry of a path that was removed or replaced.
void Forget(const std::string& hostPath, const struct stat& st);
}  // namespace sidecar

// Tests: behave as if no file system had user extended attributes.
void SimulateNoExtendedAttributes(bool on);
// Tests: write copies to unnamed files where the file system has them (on), or always to a
// temporary name (off), as on a file system without unnamed files.
void UseUnnamedCopies(bool on);

// The Win32 error for an errno value of a file operation.
DWORD ErrorFromErrno(int error);

// The error for a path that was not found: the file, or a folder on its way.
inline DWORD NotFoundError(const HostPath& resolved) {
    return resolved.parentExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

// Sets the last error and returns the given failure value.
template <class T>
T Fail(DWORD error, T result) {
    ::SetLastError(error);
    return result;
}

// The machine path a module was loaded from; "" for a handle that is not a loaded module.
std::string ModulePath(HMODULE module);

// Drops the remembered drive folders and folder names (the root changed).
void ForgetDrives();

// The entry of folder below (opened beneath driveFd; dir is its host path) whose name matches
// name ignoring case: the exact name when it is there, else the first match in byte order;
// "" when there is none, nullopt when below is not a folder. *seen receives the folder's state
// that was looked at; *keepFolder (when given) the folder's descriptor, when one is returned.
std::optional<std::string> FindFolded(int driveFd, const std::string& below, const std::string& dir,
                                      std::string_view name, FolderStamp* seen = nullptr,
                                      OwnedFd* keepFolder = nullptr);
// True when the names of folder dir are remembered and none matches name ignoring case; looks
// at nothing on disk, so the names may be out of date (FindFolded tells).
bool ListedAbsent(const std::string& dir, std::string_view name);
// A file call's change to the folder that holds a path: made between construction and
// destruction (on every way out). The folder index takes in the name added or removed when
// nothing else changed the folder since the path's lookup, else reads the folder again.
class FolderChange {
  public:
    explicit FolderChange(const HostPath& path);
    ~FolderChange();
    FolderChange(const FolderChange&) = delete;
    FolderChange& operator=(const FolderChange&) = delete;
    void Added() { change_ = 1; }
    void Removed() { change_ = -1; }

  private:
    const HostPath& path_;
    int change_ = 0;
    std::uint64_t begun_ = 0;  // the folder's count of our changes once this one began
};
void ForgetFolders();
// Tests: how many times a folder's names were read from disk, and how many folders are watched.
std::uint64_t FolderReads();
std::size_t WatchedFolders();
// The folder index's off switch (also PGSETUP_FOLDER_CACHE=off): every lookup reads the folder.
void UseFolderIndex(bool on);
bool FolderIndexInUse();
// The stored attribute bits of folder dir, kept with its names while st (a stat of it just
// made) shows the state they were read in; Keep stores them under that condition.
std::optional<DWORD> ListedFolderBits(const std::string& dir, const struct stat& st);
void KeepListedFolderBits(const std::string& dir, const struct stat& st, DWORD bits);
void ForgetListedFolderBits(const std::string& dir);

FILETIME FileTimeOf(const struct timespec& time);

// The last component of a host path ("" for "/").
std::string_view BaseName(std::string_view hostPath);

// Whether the owner-write bit is missing: the read-only attribute.
inline bool IsReadOnly(const struct stat& st) {
    return (st.st_mode & S_IWUSR) == 0;
}

}  // namespace pg::machine
