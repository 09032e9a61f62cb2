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

#include "platform/files/attribute_sidecar.h"
#include "platform/files/beneath.h"
#include "platform/files/host_features.h"
#include "platform/files/host_files.h"
#include "platform/files/name_changes.h"
#include "platform/files/opened_path.h"
#include "platform/files/temp_files.h"
#include "platform/testing.h"

using pg::machine::Fail;
using pg::machine::HeldFolder;
using pg::machine::HostPath;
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
bool LinkUnnamed(int fd, HeldFolder& folder, const std::string& name) {
    const bool byDescriptor =
        pg::machine::FewerCallsInUse() && g_linkByDescriptor.load(std::memory_order_relaxed);
    if (byDescriptor) {
        if (folder.LinkIn(fd, name, true)) return true;
        if (errno == EEXIST || errno == EROFS) return false;
    }
    const int failure = errno;
    if (folder.LinkIn(fd, name, false)) {
        if (byDescriptor) g_linkByDescriptor.store(false, std::memory_order_relaxed);
        return true;
    }
    if (byDescriptor && errno != EEXIST) errno = failure;
    return false;
}

// The copy being written: an unnamed file, or one under a temporary name in its folder.
struct Copy {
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
bool OpenCopy(HeldFolder& folder, const std::string& dest, mode_t sourceMode, Copy* copy) {
    if (CanLinkUnnamed()) {
        // An unnamed copy can be opened by nobody else: it may have its mode from the start,
        // when the bits that go first can still be written (owner-writable) and the mode has no
        // set-id or sticky bits, which a chmod clears or refuses where a creation may not.
        copy->madeWithMode = pg::machine::FewerCallsInUse() && (sourceMode & S_IWUSR) != 0 &&
                             (sourceMode & 07000) == 0;
        const mode_t mode = copy->madeWithMode ? (sourceMode & 0777) : 0600;
        copy->fd = folder.OpenUnnamed(O_WRONLY, mode);
        if (copy->fd >= 0) return true;
        copy->madeWithMode = false;
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            return Fail(pg::machine::OpenError(errno), false);
        }
    }
    copy->temp = TempName(dest);
    copy->fd = folder.Create(copy->temp, O_WRONLY | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (copy->fd < 0) {
        copy->temp.clear();
        return Fail(pg::machine::ErrorFromErrno(errno), false);
    }
    return true;
}

// Gives an unnamed copy a temporary name, for a rename over an existing file.
bool NameCopy(HeldFolder& folder, const std::string& dest, Copy* copy) {
    if (!copy->temp.empty()) return true;
    copy->temp = TempName(dest);
    if (LinkUnnamed(copy->fd, folder, copy->temp)) return true;
    copy->temp.clear();
    return false;
}

// The source looked up and opened for reading: a regular file only. 0 or the error.
DWORD OpenSource(LPCSTR name, std::optional<HostPath>* source, pg::machine::OwnedFd* in) {
    DWORD error = 0;
    *source = pg::machine::Resolve(name, &error, pg::machine::kKeepReadable);
    if (!*source) return error;
    HostPath& path = **source;
    if (!path.exists) return NotFoundError(path);
    // Only a file's data is copied: a folder is refused, and so is a pipe, a socket or a device
    // that a host folder reached through a drive may hold (a pipe's open waits for a writer).
    if (!S_ISREG(path.st.st_mode)) return ERROR_ACCESS_DENIED;
    *in = path.readable.ok()
              ? std::move(path.readable)
              : pg::machine::OwnedFd(pg::machine::OpenBeneath(path.driveFd, path.below, O_RDONLY));
    if (!in->ok()) {
        return pg::machine::LeadsOut(errno) ? DWORD{ERROR_PATH_NOT_FOUND}
                                            : pg::machine::ErrorFromErrno(errno);
    }
    return 0;
}

// Whether the destination may be written as asked: 0 or the error.
DWORD CheckDestination(const HostPath& dest, const HostPath& source, bool failIfExists) {
    if (dest.exists) {
        if (failIfExists) return ERROR_FILE_EXISTS;
        if (dest.writeProtected) return ERROR_WRITE_PROTECT;
        if (S_ISDIR(dest.st.st_mode) || pg::machine::IsReadOnly(dest.st)) {
            return ERROR_ACCESS_DENIED;
        }
        if (dest.st.st_dev == source.st.st_dev && dest.st.st_ino == source.st.st_ino) {
            return ERROR_SHARING_VIOLATION;  // a file onto itself
        }
    } else if (!dest.parentExists) {
        return ERROR_PATH_NOT_FOUND;
    }
    return 0;
}

// Puts the finished copy in place under name. A new file is put in place only while its name
// is still free; when it was taken meanwhile, a call that may replace replaces it, as if it had
// been there to begin with. On failure errno is set.
bool PlaceCopy(HeldFolder& folder, const std::string& dest, const std::string& name, bool existed,
               bool mayReplace, Copy* copy) {
    bool placed = false;
    if (!existed || !mayReplace) {
        placed = copy->temp.empty() ? LinkUnnamed(copy->fd, folder, name)
                                    : folder.Rename(copy->temp, name, true);
    }
    if (!placed && (existed || errno == EEXIST) && mayReplace) {
        placed = NameCopy(folder, dest, copy) && folder.Rename(copy->temp, name, false);
    }
    if (placed) copy->temp.clear();  // in place under its name
    return placed;
}

}  // namespace

extern "C" BOOL CopyFileA(LPCSTR existingFileName, LPCSTR newFileName, BOOL failIfExists) {
    if (pg::faults::ShouldFail("CopyFileA", existingFileName, newFileName)) return FALSE;
    if (!existingFileName || !newFileName) return Fail(ERROR_INVALID_PARAMETER, FALSE);

    std::optional<HostPath> source;
    pg::machine::OwnedFd in;
    if (DWORD error = OpenSource(existingFileName, &source, &in)) return Fail(error, FALSE);
    DWORD error = 0;
    auto dest = pg::machine::Resolve(newFileName, &error, pg::machine::kKeepHolder);
    if (!dest) return Fail(error, FALSE);
    if (DWORD refused = CheckDestination(*dest, *source, failIfExists)) return Fail(refused, FALSE);

    HeldFolder folder = HeldFolder::Holding(*dest);
    if (!folder.ok()) return Fail(pg::machine::OpenError(errno), FALSE);
    folder.RemoveLeftoversOnce(kTempTag);
    const struct stat& st = source->st;    // the lookup's stat(): one call fewer per copy
    std::optional<DWORD> bitsAfterRename;  // for a destination without extended attributes
    Copy copy;
    const bool written = OpenCopy(folder, dest->path, st.st_mode, &copy) &&
                         FillCopy(in.get(), copy.fd, source->path, st, copy.madeWithMode,
                                  newFileName, &bitsAfterRename);
    in = pg::machine::OwnedFd();
    const std::string name(pg::machine::BaseName(dest->path));
    bool ok = written && PlaceCopy(folder, dest->path, name, dest->exists, !failIfExists, &copy);
    if (written && !ok) {
        SetLastError(errno == EEXIST ? ERROR_FILE_EXISTS : pg::machine::ErrorFromErrno(errno));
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
        if (!copy.temp.empty()) folder.RemoveFile(copy.temp);
        SetLastError(failure);
        return FALSE;
    }
    return TRUE;
}

namespace pg::machine {

void UseUnnamedCopies(bool on) {
    g_unnamed.store(on);
}

}  // namespace pg::machine
