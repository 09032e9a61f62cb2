// Acting on a looked-up path through what was opened beneath its drive, never by its name
// again: a component swapped for a link after the lookup then either fails the open or is
// not seen at all, where a call by name would follow it out of the drive.
#pragma once

#include <fcntl.h>

#include "platform/files/host_files.h"

namespace pg::machine {

// "/proc/self/fd/N": a name for exactly the open file, for the calls that take only a path
// (extended attributes and modes of an O_PATH descriptor, links of an unnamed file, libraries).
class FdPath {
  public:
    explicit FdPath(int fd);
    const char* c_str() const { return text_; }

  private:
    char text_[32];
};

// Opens what the path names beneath its drive, links on the drive followed (O_PATH unless
// other flags are given); -1 with errno, EXDEV or ELOOP for a path that leads out.
int OpenResolved(const HostPath& path, int flags = O_PATH);
// Opens the folder that holds the path (O_PATH | O_DIRECTORY) beneath its drive.
int OpenHoldingFolder(const HostPath& path);
// The folder that holds the path as its lookup kept it (HostPath::holder, taken over), else
// opened now by OpenHoldingFolder.
OwnedFd TakeHoldingFolder(HostPath& path);
// The Win32 error for a failed open beneath a drive.
DWORD OpenError(int error);

}  // namespace pg::machine
