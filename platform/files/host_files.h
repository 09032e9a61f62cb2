// What the file calls share inside the platform: a machine path resolved to a host path
// together with what one stat() found there and what the lookup kept open on its way, errno to
// Win32 errors, attribute words and file times. The folder-names layer that lookups ask is in
// folder_names.h, the module that changes names in name_changes.h.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/beneath.h"
#include "platform/files/folder_names.h"
#include "platform/win32/kernel32.h"

namespace pg::machine {

struct HostPath {
    std::string path;             // the host path, with existing components as found on disk
    std::string below;            // the same below the drive's folder ("" for the drive's root)
    int driveFd = -1;             // the drive's open folder (kept by the drive table)
    bool exists = false;          // something is there (stat() succeeded, links followed)
    bool parentExists = false;    // the folder that holds it exists
    bool isDriveRoot = false;     // "X:\" itself
    bool writeProtected = false;  // on the installer's medium, which refuses every change
    struct stat st {};            // valid when exists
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

// Whether the calls take the shortcuts of the fewer-calls switch (platform/tuning.h): the
// descriptors a call takes over from its lookup, a copy linked by its own descriptor, and a
// copy made with its final mode. Off, each call opens what it acts on again by its path, links
// a copy through its /proc/self/fd name and gives it its mode afterwards.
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

FILETIME FileTimeOf(const struct timespec& time);

// The last component of a host path ("" for "/").
std::string_view BaseName(std::string_view hostPath);

// Whether the owner-write bit is missing: the read-only attribute.
inline bool IsReadOnly(const struct stat& st) {
    return (st.st_mode & S_IWUSR) == 0;
}

}  // namespace pg::machine
