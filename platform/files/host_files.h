// What the file calls share inside the platform: a machine path resolved to a host path
// together with what one stat() found there, errno to Win32 errors, and file times.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/win32/kernel32.h"

namespace pg::machine {

struct HostPath {
    std::string path;           // the host path, with existing components as found on disk
    bool exists = false;        // something is there (stat() succeeded, links followed)
    bool parentExists = false;  // the folder that holds it exists
    bool isDriveRoot = false;   // "X:\" itself
    struct stat st {};          // valid when exists
};

// ToHost, plus what the lookup learnt on the way: no second stat() needed by the caller.
std::optional<HostPath> Resolve(std::string_view machinePath);

// The attribute word of an existing path, given its stat().
DWORD ComposeAttributes(const std::string& hostPath, const struct stat& st);

// Copies the attribute bits kept beside the mode (user.DOSATTRIB) from one open file to
// another; false only when they exist and cannot be written.
bool CopyExtraAttributes(int fromFd, int toFd);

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

// Drops the remembered drive folders (the root changed).
void ForgetDrives();

FILETIME FileTimeOf(const struct timespec& time);

// The last component of a host path ("" for "/").
std::string_view BaseName(std::string_view hostPath);

// Whether the owner-write bit is missing: the read-only attribute.
inline bool IsReadOnly(const struct stat& st) {
    return (st.st_mode & S_IWUSR) == 0;
}

}  // namespace pg::machine
