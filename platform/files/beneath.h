// Opening a path below a drive's open folder so that no link leads out of the drive: the kernel
// resolves every component, links included, and refuses one that climbs above the folder or
// names an absolute target (openat2 with RESOLVE_BENEATH).
#pragma once

#include <sys/types.h>

#include <string>

namespace pg::machine {

// openat2(dirFd, below, flags, mode) beneath dirFd; below "" is dirFd's folder itself.
// -1 with errno on failure: EXDEV when the path would leave the folder.
int OpenBeneath(int dirFd, const std::string& below, int flags, mode_t mode = 0);

// Whether a failure of OpenBeneath was a path that leads out of the folder.
bool LeadsOut(int error);

// The part of below before its last component ("" at the top) and the last component.
std::string ParentBelow(const std::string& below);
std::string LastBelow(const std::string& below);

// An open descriptor, closed on every way out.
class OwnedFd {
  public:
    explicit OwnedFd(int fd = -1) : fd_(fd) {}
    ~OwnedFd();
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    OwnedFd(OwnedFd&& other) noexcept : fd_(other.release()) {}
    OwnedFd& operator=(OwnedFd&& other) noexcept;
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }
    // Hands the descriptor over to the caller, who closes it.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

}  // namespace pg::machine
