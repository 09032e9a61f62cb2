/*
 * Opens a looked-up path, or the folder holding it, from the drive's descriptor, and turns a
 * failure into a Win32 error.
 */
#include "platform/files/opened_path.h"

#include <cstdio>

#include "platform/files/beneath.h"

namespace pg::machine {

FdPath::FdPath(int fd) {
    // 14 characters, at most 11 for the number and the closing null fit the 32 bytes.
    std::snprintf(text_, sizeof text_, "/proc/self/fd/%d", fd);
}

int OpenResolved(const HostPath& path, int flags) {
    return OpenBeneath(path.driveFd, path.below, flags);
}

int OpenHoldingFolder(const HostPath& path) {
    return OpenBeneath(path.driveFd, ParentBelow(path.below), O_PATH | O_DIRECTORY);
}

OwnedFd TakeHoldingFolder(HostPath& path) {
    return path.holder.ok() ? std::move(path.holder) : OwnedFd(OpenHoldingFolder(path));
}

DWORD OpenError(int error) {
    return LeadsOut(error) ? DWORD{ERROR_PATH_NOT_FOUND} : ErrorFromErrno(error);
}

}  // namespace pg::machine
