// Named mutexes, the kernel objects that let one program see that another is running. A name
// lives on the machine, not in one process: it is a lock on a file in the machine root, which
// the host's kernel drops when the last descriptor goes, so a killed process frees it at once.
//
// The first opener of a name holds the lock for as long as its handle is open; a later opener
// gets a handle too, and ERROR_ALREADY_EXISTS. Ownership (the wait and ReleaseMutex) is not
// offered: the only use is that test of presence.
#include <fcntl.h>
#include <sys/file.h>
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

    const std::string lockPath = pg::machine::Root() + "/" + std::string(object) + ".mutex";
    // Never through a link, never truncated: the file is only ever a lock.
    mutex->fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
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
