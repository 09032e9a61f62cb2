// CopyFileA: the copy is given the source's mode (so its read-only bit), stored attribute bits
// and times. Every copy, new or replacing, is written whole to a file without a name in the
// destination's folder (O_TMPFILE), gets its bits, mode and times there, and only then is
// linked in under its name (a new one without replacing anything that came meanwhile; a
// replacement through a temporary name renamed over the old file). A killed process so leaves
// the old file or the whole new one under the name, never a torn one, and an unnamed file
// vanishes with it. Where a file system has no unnamed files, the copy is written to a
// temporary name instead; such a name, and the one a replacement passes through, names the
// process, and the next copy into that folder removes it once the process is gone. The data
// moves inside the kernel (copy_file_range, else sendfile).
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "platform/files/beneath.h"
#include "platform/files/host_files.h"
#include "platform/files/opened_path.h"
#include "platform/files/temp_files.h"
#include "platform/testing.h"

using pg::machine::Fail;
using pg::machine::NotFoundError;

namespace {

constexpr std::size_t kChunk = std::size_t{8} << 20;

constexpr std::string_view kTempTag = "pgcopy";

// Copies size bytes; on failure the last error is set.
bool CopyData(int in, int out, off_t size, const char* machineDest) {
    bool kernelCopy = true;
    off_t done = 0;
    while (done < size) {
        if (pg::faults::ShouldFail("CopyFileA.data", machineDest)) return false;
        const std::size_t want = static_cast<std::size_t>(size - done) < kChunk
                                     ? static_cast<std::size_t>(size - done)
                                     : kChunk;
        ssize_t n = -1;
        if (kernelCopy) {
            n = copy_file_range(in, nullptr, out, nullptr, want, 0);
            if (n < 0 &&
                (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)) {
                kernelCopy = false;
            }
        }
        if (!kernelCopy) n = sendfile(out, in, nullptr, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            SetLastError(pg::machine::ErrorFromErrno(errno));
            return false;
        }
        if (n == 0) break;  // the source became shorter while we copied
        done += n;
    }
    return true;
}

// Gives the copy the source's mode. A copy made with that mode already has it unless the
// umask or the folder's default ACL took bits away, which its fstat() tells: cheaper than a
// chmod, which marks the file changed and queues an event for each watcher of the folder.
bool GiveMode(int out, mode_t mode, bool madeWithMode) {
    if (madeWithMode) {
        struct stat made {};
        if (fstat(out, &made) == 0 && (made.st_mode & 07777) == mode) return true;
    }
    return fchmod(out, mode) == 0;
}

// Fills an open copy: data, stored attribute bits, mode, times. The bits go first: an ordinary
// user may set them only while the copy is still writable. On failure the last error is set.
bool FillCopy(int in, int out, const std::string& sourcePath, const struct stat& source,
              bool madeWithMode, const char* machineDest, std::optional<DWORD>* bitsAfterRename) {
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    if (!CopyData(in, out, source.st_size, machineDest)) return false;
    if (!pg::machine::CopyStoredAttributes(sourcePath, source, in, out, bitsAfterRename) ||
        !GiveMode(out, source.st_mode & 07777, madeWithMode) || futimens(out, times) != 0) {
        SetLastError(pg::machine::ErrorFromErrno(errno));
        return false;
    }
    return true;
}

std::atomic<bool> g_unnamed{true};

// An unnamed file is linked in through its /proc/self/fd entry, which needs no privilege.
bool CanLinkUnnamed() {
    static const bool can = access("/proc/self/fd", X_OK) == 0;
    return can && g_unnamed.load(std::memory_order_relaxed);
}

// Whether a link by the descriptor itself (AT_EMPTY_PATH) is allowed: since Linux 6.10 to the
// credentials that opened the file, before only with CAP_DAC_READ_SEARCH.
std::atomic<bool> g_linkByDescriptor{true};

// Every name below is made, renamed and removed in the destination's folder, opened beneath
// its drive once before the copy is written: a folder on the way swapped for a link meanwhile
// is never followed. The copy is linked by its descriptor where the kernel allows it, which
// spares the walk through /proc; a refusal there, where the /proc name then links, says it is
// not allowed to this process.
bool LinkUnnamed(int fd, int folderFd, const std::string& name) {
    const bool byDescriptor =
        pg::machine::FewerCallsInUse() && g_linkByDescriptor.load(std::memory_order_relaxed);
    if (byDescriptor) {
        if (linkat(fd, "", folderFd, name.c_str(), AT_EMPTY_PATH) == 0) return true;
        if (errno == EEXIST) return false;
    }
    const int failure = errno;
    if (linkat(AT_FDCWD, pg::machine::FdPath(fd).c_str(), folderFd, name.c_str(),
               AT_SYMLINK_FOLLOW) == 0) {
        if (byDescriptor) g_linkByDescriptor.store(false, std::memory_order_relaxed);
        return true;
    }
    if (byDescriptor && errno != EEXIST) errno = failure;
    return false;
}

// The copy being written: an unnamed file, or one under a temporary name in its folder.
struct Copy {
    int folderFd = -1;  // the destination's folder (not owned)
    int fd = -1;
    std::string temp;           // the temporary name in that folder, when it has one
    bool madeWithMode = false;  // made with the source's mode rather than 0600
    ~Copy() {
        if (fd >= 0) close(fd);
    }
};

std::string TempName(const std::string& dest) {
    return std::string(pg::machine::BaseName(pg::machine::temp::NameBeside(dest, kTempTag)));
}

// Opens the file the copy is written to, in the destination's folder; on failure the last
// error is set.
bool OpenCopy(const std::string& dest, mode_t sourceMode, Copy* copy) {
    if (CanLinkUnnamed()) {
        // An unnamed copy can be opened by nobody else: it may have its mode from the start,
        // when the bits that go first can still be written (owner-writable) and the mode has no
        // set-id or sticky bits, which a chmod clears or refuses where a creation may not.
        copy->madeWithMode = pg::machine::FewerCallsInUse() && (sourceMode & S_IWUSR) != 0 &&
                             (sourceMode & 07000) == 0;
        const mode_t mode = copy->madeWithMode ? (sourceMode & 0777) : 0600;
        copy->fd = pg::machine::OpenBeneath(copy->folderFd, "", O_WRONLY | O_TMPFILE, mode);
        if (copy->fd >= 0) return true;
        copy->madeWithMode = false;
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            return Fail(pg::machine::OpenError(errno), false);
        }
    }
    copy->temp = TempName(dest);
    copy->fd = openat(copy->folderFd, copy->temp.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (copy->fd < 0) {
        copy->temp.clear();
        return Fail(pg::machine::ErrorFromErrno(errno), false);
    }
    return true;
}

// Gives an unnamed copy a temporary name, for a rename over an existing file.
bool NameCopy(const std::string& dest, Copy* copy) {
    if (!copy->temp.empty()) return true;
    copy->temp = TempName(dest);
    if (LinkUnnamed(copy->fd, copy->folderFd, copy->temp)) return true;
    copy->temp.clear();
    return false;
}

// Moves the finished copy into place, without replacing anything.
bool PutInPlaceNew(const Copy& copy, const std::string& name) {
    const int folder = copy.folderFd;
    if (renameat2(folder, copy.temp.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without RENAME_NOREPLACE: link() refuses an existing name as well.
    if (linkat(folder, copy.temp.c_str(), folder, name.c_str(), 0) != 0) return false;
    unlinkat(folder, copy.temp.c_str(), 0);
    return true;
}

}  // namespace

extern "C" BOOL CopyFileA(LPCSTR existingFileName, LPCSTR newFileName, BOOL failIfExists) {
    if (pg::faults::ShouldFail("CopyFileA", existingFileName, newFileName)) return FALSE;
    if (!existingFileName || !newFileName) return Fail(ERROR_INVALID_PARAMETER, FALSE);

    DWORD error = 0;
    auto source = pg::machine::Resolve(existingFileName, &error, pg::machine::kKeepReadable);
    if (!source) return Fail(error, FALSE);
    if (!source->exists) return Fail(NotFoundError(*source), FALSE);
    // Only a file's data is copied: a folder is refused, and so is a pipe, a socket or a device
    // that a host folder reached through a drive may hold (a pipe's open waits for a writer).
    if (!S_ISREG(source->st.st_mode)) return Fail(ERROR_ACCESS_DENIED, FALSE);

    auto dest = pg::machine::Resolve(newFileName, &error, pg::machine::kKeepHolder);
    if (!dest) return Fail(error, FALSE);
    if (dest->exists) {
        if (failIfExists) return Fail(ERROR_FILE_EXISTS, FALSE);
        if (S_ISDIR(dest->st.st_mode) || pg::machine::IsReadOnly(dest->st)) {
            return Fail(ERROR_ACCESS_DENIED, FALSE);
        }
        if (dest->st.st_dev == source->st.st_dev && dest->st.st_ino == source->st.st_ino) {
            return Fail(ERROR_SHARING_VIOLATION, FALSE);  // a file onto itself
        }
    } else if (!dest->parentExists) {
        return Fail(ERROR_PATH_NOT_FOUND, FALSE);
    }

    int in = source->readable.ok()
                 ? source->readable.release()
                 : pg::machine::OpenBeneath(source->driveFd, source->below, O_RDONLY);
    if (in < 0) {
        return Fail(pg::machine::LeadsOut(errno) ? DWORD{ERROR_PATH_NOT_FOUND}
                                                 : pg::machine::ErrorFromErrno(errno),
                    FALSE);
    }
    const struct stat& st = source->st;  // the lookup's stat(): one call fewer per copy

    pg::machine::OwnedFd folder = pg::machine::TakeHoldingFolder(*dest);
    if (!folder.ok()) {
        const int failure = errno;
        close(in);
        return Fail(pg::machine::OpenError(failure), FALSE);
    }
    const std::string name(pg::machine::BaseName(dest->path));

    pg::machine::FolderChange change(*dest);  // ends after the last change below, on every way out
    const std::string folderPath = dest->path.substr(0, dest->path.rfind('/'));
    if (pg::machine::temp::RemoveLeftoversOnce(folderPath.empty() ? "/" : folderPath, kTempTag) >
        0) {
        pg::machine::ForgetFolders();  // the names removed may be remembered
    }
    std::optional<DWORD> bitsAfterRename;  // for a destination without extended attributes
    Copy copy;
    copy.folderFd = folder.get();
    bool ok =
        OpenCopy(dest->path, st.st_mode, &copy) &&
        FillCopy(in, copy.fd, source->path, st, copy.madeWithMode, newFileName, &bitsAfterRename);
    close(in);
    // A new file is put in place only while its name is still free; when it was taken
    // meanwhile, a call that may replace replaces it, as if it had been there to begin with.
    const bool mayReplace = !failIfExists;
    bool replaced = dest->exists;
    if (ok) {
        bool placed = false;
        if (!dest->exists || !mayReplace) {
            placed = copy.temp.empty() ? LinkUnnamed(copy.fd, folder.get(), name)
                                       : PutInPlaceNew(copy, name);
        }
        if (!placed && (dest->exists || errno == EEXIST) && mayReplace) {
            placed = NameCopy(dest->path, &copy) &&
                     renameat(folder.get(), copy.temp.c_str(), folder.get(), name.c_str()) == 0;
            if (placed) replaced = true;
        }
        if (!placed) {
            SetLastError(errno == EEXIST ? ERROR_FILE_EXISTS : pg::machine::ErrorFromErrno(errno));
            ok = false;
        } else {
            copy.temp.clear();  // in place under its name
        }
    }
    if (ok) {
        if (dest->exists) pg::machine::sidecar::Forget(dest->path, dest->st);
        if (bitsAfterRename)
            pg::machine::StoreAttributeBitsAt(copy.fd, dest->path, *bitsAfterRename);
        const int closed = close(copy.fd);
        copy.fd = -1;
        if (closed != 0) {
            SetLastError(pg::machine::ErrorFromErrno(errno));
            ok = false;
        }
    }
    if (!ok) {
        const DWORD failure = GetLastError();
        if (!copy.temp.empty()) unlinkat(folder.get(), copy.temp.c_str(), 0);
        SetLastError(failure);
        return FALSE;
    }
    if (!replaced) change.Added();
    return TRUE;
}

namespace pg::machine {

void UseUnnamedCopies(bool on) {
    g_unnamed.store(on);
}

}  // namespace pg::machine
