// Named mutexes, the kernel objects that let one program see that another is running. A name
// lives on the machine, not in one process: it is a lock on a file in the machine root, which
// the host's kernel drops when the last descriptor goes, so a killed process frees it at once.
//
// The first opener of a name holds the lock for as long as its handle is open; a later opener
// gets a handle too, and ERROR_ALREADY_EXISTS. Ownership (the wait and ReleaseMutex) is not
// offered: the only use is that test of presence.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files/handle_table.h"
#include "platform/files/host_files.h"
#include "platform/files/machine.h"
#include "platform/testing.h"

using pg::machine::Fail;

namespace {

constexpr std::size_t kMaxNameLength = 260;

struct NamedMutex {
    int fd = -1;
    ~NamedMutex() {
        if (fd >= 0) close(fd);  // closing releases the lock
    }
};

// The part of a name that names the object: the session prefixes mean one machine here.
std::string_view ObjectName(std::string_view name) {
    for (std::string_view prefix : {"Global\\", "Local\\"}) {
        if (name.substr(0, prefix.size()) == prefix) return name.substr(prefix.size());
    }
    return name;
}

// The lock file, an entry of the machine root itself: never reached through a link, never
// anything but a regular file (a pipe's open would wait for its other end), never truncated.
// It is opened for reading only, as an flock needs no write access: a lock file that another
// user made (root, in an earlier run) serves every user as well, so this process makes it
// readable by everyone. -1 with errno when it cannot be had.
int OpenLockFile(const std::string& name) {
    constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY;
    int fd = pg::machine::OpenInRoot(name, kFlags | O_CREAT | O_EXCL, 0644);
    if (fd >= 0) {
        fchmod(fd, 0644);  // whatever the umask took away
    } else if (errno == EEXIST) {
        fd = pg::machine::OpenInRoot(name, kFlags);
    }
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

}  // namespace

extern "C" HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL, LPCSTR name) {
    if (pg::faults::ShouldFail("CreateMutexA")) return nullptr;
    auto mutex = std::make_shared<NamedMutex>();
    if (name == nullptr || *name == '\0') {
        SetLastError(ERROR_SUCCESS);
        return pg::handles::Register(pg::handles::Kind::Other, mutex);
    }
    const std::string_view object = ObjectName(name);
    // A backslash beyond the prefix is refused as Windows refuses it; a slash would name a
    // host folder.
    if (object.empty() || object.find_first_of("\\/") != std::string_view::npos) {
        return Fail(ERROR_PATH_NOT_FOUND, static_cast<HANDLE>(nullptr));
    }
    if (std::strlen(name) > kMaxNameLength) {
        return Fail(ERROR_FILENAME_EXCED_RANGE, static_cast<HANDLE>(nullptr));
    }

    const std::string lockName = std::string(object) + ".mutex";
    mutex->fd = OpenLockFile(lockName);
    if (mutex->fd < 0) {
        return Fail(pg::machine::ErrorFromErrno(errno), static_cast<HANDLE>(nullptr));
    }
    DWORD error = ERROR_SUCCESS;
    while (flock(mutex->fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) {
            return Fail(pg::machine::ErrorFromErrno(errno), static_cast<HANDLE>(nullptr));
        }
        error = ERROR_ALREADY_EXISTS;
        break;
    }
    HANDLE handle = pg::handles::Register(pg::handles::Kind::Other, mutex);
    SetLastError(error);
    return handle;
}
