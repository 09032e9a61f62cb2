// CopyFileA: the copy is written to a file without a name in the destination's folder
// (O_TMPFILE), given the source's mode (so its read-only bit), stored attribute bits and times,
// and then linked in under its name, which fails when the name is taken, so a destination is
// either the old file or the whole new one, never a torn one. A replacement, and a file system
// without unnamed files, use a temporary name beside the destination that is renamed into
// place instead (a create and a rename cost the folder about twice what a link does).
// The data moves inside the kernel (copy_file_range, else sendfile).
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "platform/files/host_files.h"
#include "platform/testing.h"

using pg::machine::Fail;
using pg::machine::NotFoundError;

namespace {

constexpr std::size_t kChunk = std::size_t{8} << 20;

std::atomic<unsigned> g_tempSerial{0};

std::string TempPathBeside(const std::string& hostPath) {
    std::string dir = hostPath.substr(0, hostPath.rfind('/') + 1);
    char name[64];
    std::snprintf(name, sizeof name, ".pgcopy-%ld-%u.tmp", static_cast<long>(getpid()),
                  g_tempSerial.fetch_add(1, std::memory_order_relaxed));
    return dir + name;
}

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

// Fills an open copy: data, mode, stored attribute bits, times. On failure the last error is set.
bool FillCopy(int in, int out, const std::string& sourcePath, const struct stat& source,
              const char* machineDest, std::optional<DWORD>* bitsAfterRename) {
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    if (!CopyData(in, out, source.st_size, machineDest)) return false;
    if (fchmod(out, source.st_mode & 07777) != 0 ||
        !pg::machine::CopyStoredAttributes(sourcePath, source, in, out, bitsAfterRename) ||
        futimens(out, times) != 0) {
        SetLastError(pg::machine::ErrorFromErrno(errno));
        return false;
    }
    return true;
}

// Writes the temporary copy; on failure the last error is set.
bool WriteTemp(int in, const std::string& sourcePath, const struct stat& source,
               const std::string& temp, const char* machineDest,
               std::optional<DWORD>* bitsAfterRename) {
    int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        SetLastError(pg::machine::ErrorFromErrno(errno));
        return false;
    }
    bool ok = FillCopy(in, out, sourcePath, source, machineDest, bitsAfterRename);
    if (close(out) != 0 && ok) {
        SetLastError(pg::machine::ErrorFromErrno(errno));
        ok = false;
    }
    return ok;
}

enum class Linked { Done, Failed, TryRename };

// Cleared when linking an open file by its descriptor is refused (it takes the capability to
// search any folder); /proc/self/fd links it as well, at the cost of a longer lookup.
std::atomic<bool> g_linkByDescriptor{true};

// Gives the unnamed file open as fd the name dest; errno is set on failure.
bool LinkIn(int fd, const std::string& dest) {
    if (g_linkByDescriptor.load(std::memory_order_relaxed)) {
        if (linkat(fd, "", AT_FDCWD, dest.c_str(), AT_EMPTY_PATH) == 0) return true;
        if (errno != ENOENT && errno != EPERM) return false;
    }
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (linkat(AT_FDCWD, self, AT_FDCWD, dest.c_str(), AT_SYMLINK_FOLLOW) != 0) return false;
    g_linkByDescriptor.store(false, std::memory_order_relaxed);  // this way works, the other not
    return true;
}

// The copy as an unnamed file of the destination's folder, linked in under the destination's
// name once it is whole. TryRename: the copy is to be made the other way; nothing was left
// behind.
Linked CopyUnnamed(int in, const std::string& sourcePath, const struct stat& source,
                   const std::string& dest, bool failIfExists, const char* machineDest,
                   std::optional<DWORD>* bitsAfterRename) {
    const std::size_t slash = dest.rfind('/');
    const std::string folder = slash == 0 ? "/" : dest.substr(0, slash);
    int out = open(folder.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0600);
    if (out < 0) return Linked::TryRename;
    if (!FillCopy(in, out, sourcePath, source, machineDest, bitsAfterRename)) {
        close(out);
        return Linked::Failed;
    }
    if (!LinkIn(out, dest)) {
        const int error = errno;
        close(out);
        if (error == EEXIST && failIfExists) return Fail(ERROR_FILE_EXISTS, Linked::Failed);
        // A name that appeared meanwhile and may be replaced, no /proc to link through, or an
        // error that the other way reports as well.
        return Linked::TryRename;
    }
    if (close(out) != 0) {
        const int error = errno;
        unlink(dest.c_str());  // the name was given to this copy a moment ago
        return Fail(pg::machine::ErrorFromErrno(error), Linked::Failed);
    }
    return Linked::Done;
}

// Moves the finished copy into place: without replacing anything when failIfExists is set.
bool PutInPlace(const std::string& temp, const std::string& dest, bool failIfExists) {
    if (!failIfExists) return rename(temp.c_str(), dest.c_str()) == 0;
    if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, dest.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without RENAME_NOREPLACE: link() refuses an existing name as well.
    if (link(temp.c_str(), dest.c_str()) != 0) return false;
    unlink(temp.c_str());
    return true;
}

}  // namespace

extern "C" BOOL CopyFileA(LPCSTR existingFileName, LPCSTR newFileName, BOOL failIfExists) {
    if (pg::faults::ShouldFail("CopyFileA", existingFileName, newFileName)) return FALSE;
    if (!existingFileName || !newFileName) return Fail(ERROR_INVALID_PARAMETER, FALSE);

    auto source = pg::machine::Resolve(existingFileName);
    if (!source) return Fail(ERROR_PATH_NOT_FOUND, FALSE);
    if (!source->exists) return Fail(NotFoundError(*source), FALSE);
    if (S_ISDIR(source->st.st_mode)) return Fail(ERROR_ACCESS_DENIED, FALSE);

    auto dest = pg::machine::Resolve(newFileName);
    if (!dest) return Fail(ERROR_PATH_NOT_FOUND, FALSE);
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

    int in = open(source->path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return Fail(pg::machine::ErrorFromErrno(errno), FALSE);
    const struct stat& st = source->st;  // the lookup's stat(): one call fewer per copy

    pg::machine::FolderChange change(*dest);  // ends after the last change below, on every way out
    std::optional<DWORD> bitsAfterRename;     // for a destination without extended attributes
    Linked linked = Linked::TryRename;
    if (failIfExists || !dest->exists) {
        linked = CopyUnnamed(in, source->path, st, dest->path, failIfExists != FALSE, newFileName,
                             &bitsAfterRename);
    }
    bool ok = linked == Linked::Done;
    std::string temp;
    if (linked == Linked::TryRename) {
        bitsAfterRename.reset();
        temp = TempPathBeside(dest->path);
        ok = lseek(in, 0, SEEK_SET) == 0;  // the data is read again from the start
        if (!ok) SetLastError(pg::machine::ErrorFromErrno(errno));
        ok = ok && WriteTemp(in, source->path, st, temp, newFileName, &bitsAfterRename);
        if (ok && !PutInPlace(temp, dest->path, failIfExists != FALSE)) {
            SetLastError(errno == EEXIST ? ERROR_FILE_EXISTS : pg::machine::ErrorFromErrno(errno));
            ok = false;
        }
    }
    close(in);
    if (ok) {
        if (!dest->exists) change.Added();
        if (dest->exists) pg::machine::sidecar::Forget(dest->path, dest->st);
        if (bitsAfterRename) pg::machine::StoreAttributeBits(dest->path, *bitsAfterRename);
    }
    if (!ok) {
        const DWORD error = GetLastError();
        if (!temp.empty()) unlink(temp.c_str());
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}
