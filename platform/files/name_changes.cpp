/*
 * Runs each change of a name as a system call on a folder's open descriptor, with the folder-names
 * layer told before and after. Holding carries over the folder state that the path's lookup saw,
 * while AtHostPath has none to give. The methods that change a name pass their call as a lambda to
 * Change, which alone talks to the layer. A new file is named at once by Create, or opened by
 * OpenUnnamed and named later by LinkIn.
 */
#include "platform/files/name_changes.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>

#include "platform/files/host_files.h"
#include "platform/files/opened_path.h"
#include "platform/files/temp_files.h"

namespace pg::machine {
namespace {

std::string FolderOf(const std::string& hostPath) {
    const std::size_t slash = hostPath.rfind('/');
    if (slash == std::string::npos) return {};
    // "/a/b" gives "/a"; for "/b" the cut would leave nothing, so the root is named outright.
    return slash == 0 ? "/" : hostPath.substr(0, slash);
}

}  // namespace

HeldFolder HeldFolder::Holding(HostPath& path) {
    OwnedFd fd = TakeHoldingFolder(path);
    return HeldFolder(std::move(fd), FolderOf(path.path), path.folder, path.writeProtected);
}

HeldFolder HeldFolder::AtHostPath(const std::string& dir) {
    OwnedFd fd(open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return HeldFolder(std::move(fd), dir, std::nullopt, false);
}

template <class Call>
bool HeldFolder::Change(const std::string& name, NameChanged what, Call call) {
    if (writeProtected_) {
        errno = EROFS;
        return false;
    }
    FolderNames& layer = Folders();
    const NameChange change{dir_, name, fd_.get(), seen_};
    const std::uint64_t begun = layer.ChangeBegins(change);
    const bool done = call();
    // A failed call must still reach ChangeEnds, as Nothing, so that every ChangeBegins is
    // matched. errno is kept aside because the layer's own work may overwrite it before the caller
    // reads it.
    const int failure = errno;
    layer.ChangeEnds(begun, change, done ? what : NameChanged::Nothing);
    errno = failure;
    return done;
}

bool HeldFolder::MakeFolder(const std::string& name, mode_t mode) {
    return Change(name, NameChanged::Added,
                  [&] { return mkdirat(fd_.get(), name.c_str(), mode) == 0; });
}

bool HeldFolder::RemoveFolder(const std::string& name) {
    return Change(name, NameChanged::Removed,
                  [&] { return unlinkat(fd_.get(), name.c_str(), AT_REMOVEDIR) == 0; });
}

bool HeldFolder::RemoveFile(const std::string& name) {
    return Change(name, NameChanged::Removed,
                  [&] { return unlinkat(fd_.get(), name.c_str(), 0) == 0; });
}

int HeldFolder::Create(const std::string& name, int flags, mode_t mode) {
    int fd = -1;
    // Change's answer is dropped because fd tells the same: in a write-protected folder the lambda
    // never runs, and fd stays -1 with EROFS in errno.
    Change(name, NameChanged::Added, [&] {
        fd = OpenBeneath(fd_.get(), name, flags | O_CREAT, mode);
        return fd >= 0;
    });
    return fd;
}

int HeldFolder::OpenUnnamed(int flags, mode_t mode) {
    // No name changes here, so Change is not used and its write-protection test has to be
    // repeated.
    if (writeProtected_) {
        errno = EROFS;
        return -1;
    }
    return OpenBeneath(fd_.get(), "", flags | O_TMPFILE, mode);
}

bool HeldFolder::LinkIn(int fileFd, const std::string& name, bool byDescriptor) {
    return Change(name, NameChanged::Added, [&] {
        if (byDescriptor) return linkat(fileFd, "", fd_.get(), name.c_str(), AT_EMPTY_PATH) == 0;
        return linkat(AT_FDCWD, FdPath(fileFd).c_str(), fd_.get(), name.c_str(),
                      AT_SYMLINK_FOLLOW) == 0;
    });
}

// from is a temporary name of this process, which the folder-names layer does not keep: the
// change is to the name given.
bool HeldFolder::Rename(const std::string& from, const std::string& to, bool noReplace) {
    return Change(to, NameChanged::Added, [&] {
        const int folder = fd_.get();
        if (!noReplace) return renameat(folder, from.c_str(), folder, to.c_str()) == 0;
        if (renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return true;
        // These two errors mean the flag is not supported; another one, such as EEXIST, is the
        // real answer and goes to the caller.
        if (errno != EINVAL && errno != ENOSYS) return false;
        // A file system without RENAME_NOREPLACE: link() refuses an existing name as well.
        if (linkat(folder, from.c_str(), folder, to.c_str(), 0) != 0) return false;
        unlinkat(folder, from.c_str(), 0);
        return true;
    });
}

int HeldFolder::RemoveLeftovers(std::string_view tag) {
    if (writeProtected_) return 0;
    const int listFd = OpenBeneath(fd_.get(), "", O_RDONLY | O_DIRECTORY);
    if (listFd < 0) return 0;
    // Once this succeeds the stream owns listFd and closedir closes it; only on failure is it
    // closed by hand.
    DIR* stream = fdopendir(listFd);
    if (!stream) {
        close(listFd);
        return 0;
    }
    int removed = 0;
    while (const dirent* entry = readdir(stream)) {
        if (temp::IsLeftover(entry->d_name, tag) && RemoveFile(entry->d_name)) ++removed;
    }
    closedir(stream);
    return removed;
}

int HeldFolder::RemoveLeftoversOnce(std::string_view tag) {
    static std::mutex mutex;
    static std::set<std::string> done;
    {
        std::lock_guard lock(mutex);
        // insert tells whether the pair is new, so of several threads just one does the removal.
        // The lock ends with this block, before the folder is read.
        if (!done.insert(std::string(tag) + '\n' + dir_).second) return 0;
    }
    return RemoveLeftovers(tag);
}

}  // namespace pg::machine
