/*
 * Opens paths relative to a folder descriptor through the raw openat2 call, splits such relative
 * paths at their last slash, and closes descriptors through their single owner.
 */
#include "platform/files/beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace pg::machine {

int OpenBeneath(int dirFd, const std::string& below, int flags, mode_t mode) {
    struct open_how how {};
    how.flags = static_cast<unsigned long long>(flags | O_CLOEXEC);
    how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    // openat2 fails with ENOENT on an empty path, so the folder itself is asked for as ".".
    const char* path = below.empty() ? "." : below.c_str();
    // EAGAIN: a rename elsewhere on the drive raced the walk; the kernel asks for a retry.
    long fd = -1;
    // Bounded, so constant renames cannot hang the caller: after 64 tries it gets -1 with the last
    // errno, EINTR or EAGAIN.
    for (int attempt = 0; attempt < 64; ++attempt) {
        fd = syscall(SYS_openat2, dirFd, path, &how, sizeof how);
        if (fd >= 0 || (errno != EINTR && errno != EAGAIN)) break;
    }
    return static_cast<int>(fd);
}

// EXDEV is the RESOLVE_BENEATH refusal; ELOOP covers magic links, but also a link cycle that stays
// inside the folder.
bool LeadsOut(int error) {
    return error == EXDEV || error == ELOOP;
}

std::string ParentBelow(const std::string& below) {
    const std::size_t slash = below.rfind('/');
    return slash == std::string::npos ? std::string() : below.substr(0, slash);
}

// "a/b/c" gives "c", and ParentBelow gives "a/b"; without a slash the whole string is the name.
std::string LastBelow(const std::string& below) {
    const std::size_t slash = below.rfind('/');
    return slash == std::string::npos ? below : below.substr(slash + 1);
}

OwnedFd::~OwnedFd() {
    if (fd_ >= 0) close(fd_);
}

OwnedFd& OwnedFd::operator=(OwnedFd&& other) noexcept {
    // Without this check, a self-move would close the descriptor and then keep its stale number.
    if (this != &other) {
        if (fd_ >= 0) close(fd_);
        fd_ = other.release();
    }
    return *this;
}

}  // namespace pg::machine
