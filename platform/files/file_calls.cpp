// Byte-level file access: CreateFileA, ReadFile, WriteFile, GetFileSize, SetFilePointer,
// SetEndOfFile, GetFileInformationByHandle, and CloseHandle for handles of every kind.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>

#include "platform/files/beneath.h"
#include "platform/files/handle_table.h"
#include "platform/files/host_files.h"
#include "platform/files/machine.h"
#include "platform/files/name_changes.h"
#include "platform/files/opened_path.h"
#include "platform/testing.h"

using pg::machine::Fail;
using pg::machine::NotFoundError;

namespace {

// CreateFileA counts this specific access bit as write access, so a caller that asks for it
// without GENERIC_WRITE still gets a handle that WriteFile accepts.
constexpr DWORD kFileWriteData = 0x0002;
constexpr DWORD kErrorNegativeSeek = 131;

// The state behind a File handle, which owns the descriptor: the destructor closes it once the
// last shared_ptr is gone. Keep it in a shared_ptr, because a plain copy would close the same
// descriptor twice.
struct OpenFile {
    int fd = -1;
    // The calls check these two flags before they touch the descriptor, so a missing right is
    // reported as ERROR_ACCESS_DENIED and not as a translated errno.
    bool canRead = false;
    bool canWrite = false;
    std::string machinePath;  // for the fault seam
    ~OpenFile() {
        if (fd >= 0) close(fd);
    }
};

// Callers turn an empty result into ERROR_INVALID_HANDLE. They hold the pointer until they return,
// so the descriptor stays open through the call even if another thread closes the handle
// meanwhile.
std::shared_ptr<OpenFile> FileOf(HANDLE handle) {
    return pg::handles::LookupAs<OpenFile>(handle, pg::handles::Kind::File);
}

}  // namespace

// Turns access and disposition into open() flags, looks the name up once, refuses what that lookup
// rules out, then opens or creates the file and registers a handle for it. Share mode, security
// attributes and template are ignored. Each refusal after the fault check sets the last error and
// returns INVALID_HANDLE_VALUE, not null.
extern "C" HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD /*shareMode*/,
                              LPSECURITY_ATTRIBUTES, DWORD creationDisposition,
                              DWORD flagsAndAttributes, HANDLE /*templateFile*/) {
    if (pg::faults::ShouldFail("CreateFileA", fileName)) return INVALID_HANDLE_VALUE;
    if (!fileName) return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);

    const bool read = (desiredAccess & GENERIC_READ) != 0;
    const bool write = (desiredAccess & (GENERIC_WRITE | kFileWriteData)) != 0;
    // FILE_APPEND_DATA without write access: every write lands at the end.
    const bool appendOnly = !write && (desiredAccess & FILE_APPEND_DATA) != 0;
    int flags = O_CLOEXEC;
    if ((write || appendOnly) && read) {
        flags |= O_RDWR;
    } else if (write || appendOnly) {
        flags |= O_WRONLY;
    } else {
        // An access of zero ends here too: the descriptor is open for reading but canRead stays
        // false, so the handle serves size and information queries while ReadFile refuses it.
        flags |= O_RDONLY;
    }
    // GENERIC_READ with FILE_APPEND_DATA gives O_RDWR and O_APPEND; adding GENERIC_WRITE makes
    // appendOnly false, and writes then land at the file position.
    if (appendOnly) flags |= O_APPEND;

    switch (creationDisposition) {
        case CREATE_NEW:
            // O_EXCL still matters after the lookup below: it makes the creation fail if another
            // process has made the name in between.
            flags |= O_CREAT | O_EXCL;
            break;
        case CREATE_ALWAYS:
            flags |= O_CREAT | O_TRUNC;
            break;
        case OPEN_EXISTING:
            break;
        case OPEN_ALWAYS:
            flags |= O_CREAT;
            break;
        case TRUNCATE_EXISTING:
            // Append-only access is refused as well, since write is false for it.
            if (!write) return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
            flags |= O_TRUNC;
            break;
        default:
            return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    }

    DWORD error = 0;
    auto resolved = pg::machine::Resolve(fileName, &error);
    if (!resolved) return Fail(error, INVALID_HANDLE_VALUE);
    // The state at lookup time decides which way the file is opened, how its attributes are
    // handled and which last error a success reports.
    const bool existed = resolved->exists;
    if (existed) {
        if (creationDisposition == CREATE_NEW) return Fail(ERROR_FILE_EXISTS, INVALID_HANDLE_VALUE);
        // Only a file is opened: a folder is refused, and so is a pipe, a socket or a device
        // that a host folder reached through a drive may hold (a pipe's open waits for its
        // other end).
        if (!S_ISREG(resolved->st.st_mode)) return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
        // O_TRUNC is tested apart from the access, so CREATE_ALWAYS with only GENERIC_READ still
        // counts as a change and cannot empty a protected file.
        const bool changes = write || appendOnly || (flags & O_TRUNC) != 0;
        if (changes && resolved->writeProtected) {
            return Fail(ERROR_WRITE_PROTECT, INVALID_HANDLE_VALUE);
        }
        if (changes && pg::machine::IsReadOnly(resolved->st)) {
            return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
        }
    } else if (!(flags & O_CREAT)) {
        // Reached for OPEN_EXISTING and TRUNCATE_EXISTING, the dispositions that never add
        // O_CREAT.
        return Fail(NotFoundError(*resolved), INVALID_HANDLE_VALUE);
    } else if (!resolved->parentExists) {
        return Fail(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
    }

    // A new file gets the attributes asked for (read-only among them) once it is made.
    const mode_t mode = (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    int fd = -1;
    if (existed) {
        fd = pg::machine::OpenBeneath(resolved->driveFd, resolved->below, flags, mode);
    } else {
        // A new name is made in the folder that holds it, as every name is.
        auto holder = pg::machine::HeldFolder::Holding(*resolved);
        if (!holder.ok()) return Fail(pg::machine::OpenError(errno), INVALID_HANDLE_VALUE);
        fd = holder.Create(std::string(pg::machine::BaseName(resolved->path)), flags, mode);
    }
    // Tested before the general errno mapping, so that a path leading out of the drive's folder is
    // reported as a path that does not exist.
    if (fd < 0 && pg::machine::LeadsOut(errno)) {
        return Fail(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
    }
    if (fd < 0) return Fail(pg::machine::ErrorFromErrno(errno), INVALID_HANDLE_VALUE);
    // From here the descriptor belongs to the OpenFile and is closed with it.
    auto file = std::make_shared<OpenFile>();
    file->fd = fd;
    file->canRead = read;
    // Append-only access counts as writing, so WriteFile and SetEndOfFile accept the handle.
    file->canWrite = write || appendOnly;
    file->machinePath = fileName;
    if (existed && file->canWrite) {
        // Writing marks a file for backup, as on Windows.
        const DWORD now = pg::machine::ComposeAttributes(resolved->path, resolved->st);
        // Attributes are stored only when the archive bit is missing, which spares a write on each
        // later open.
        if (!(now & FILE_ATTRIBUTE_ARCHIVE)) {
            pg::machine::WriteAttributesAt(fd, resolved->path, now | FILE_ATTRIBUTE_ARCHIVE);
        }
    } else if (!existed) {
        // The low 16 bits hold attributes, the high ones FILE_FLAG_ options. A request of
        // 0x04000082 (delete on close, normal, hidden) leaves 0x02, hidden, and 0x22 is stored
        // once archive is added.
        const DWORD asked = flagsAndAttributes & 0xFFFF & ~FILE_ATTRIBUTE_NORMAL;
        // Read-only alone needs nothing stored here, as mode 0444 already carries it. That mode
        // does not limit the descriptor that created the file, so this handle can still write.
        if (asked & ~FILE_ATTRIBUTE_READONLY) {
            pg::machine::WriteAttributesAt(fd, resolved->path, asked | FILE_ATTRIBUTE_ARCHIVE);
        }
    }
    HANDLE handle = pg::handles::Register(pg::handles::Kind::File, std::move(file));
    const bool opensOrTruncates =
        creationDisposition == OPEN_ALWAYS || creationDisposition == CREATE_ALWAYS;
    // Set last, so that no earlier step can overwrite it: a valid handle with ERROR_ALREADY_EXISTS
    // tells the caller that the file was there before.
    SetLastError(existed && opensOrTruncates ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

// Writes at the descriptor's current position and repeats after a short write, so TRUE means that
// every byte was taken. The OVERLAPPED argument, with any offset in it, is ignored.
extern "C" BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                          LPOVERLAPPED) {
    if (bytesWritten) *bytesWritten = 0;
    auto open = FileOf(file);
    if (!open) return Fail(ERROR_INVALID_HANDLE, FALSE);
    if (pg::faults::ShouldFail("WriteFile", open->machinePath.c_str())) return FALSE;
    if (!open->canWrite) return Fail(ERROR_ACCESS_DENIED, FALSE);
    if (bytesToWrite > 0 && !buffer) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    const char* bytes = static_cast<const char*>(buffer);
    DWORD done = 0;
    while (done < bytesToWrite) {
        ssize_t n = write(open->fd, bytes + done, bytesToWrite - done);
        if (n < 0) {
            // An interrupted call has written nothing, so the same range is tried again.
            if (errno == EINTR) continue;
            // If 100 of 300 bytes went out before the error, the caller gets FALSE with a count of
            // 100, and the file position has moved by 100.
            if (bytesWritten) *bytesWritten = done;
            return Fail(pg::machine::ErrorFromErrno(errno), FALSE);
        }
        done += static_cast<DWORD>(n);
    }
    if (bytesWritten) *bytesWritten = done;
    return TRUE;
}

// Reads on until the request is filled or the file ends. With 10 bytes left and 64 asked for, the
// first read gives 10, the next gives 0, and the result is TRUE with a count of 10. At the end of
// the file it is TRUE with 0.
extern "C" BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
                         LPOVERLAPPED) {
    if (bytesRead) *bytesRead = 0;
    auto open = FileOf(file);
    if (!open) return Fail(ERROR_INVALID_HANDLE, FALSE);
    if (pg::faults::ShouldFail("ReadFile", open->machinePath.c_str())) return FALSE;
    if (!open->canRead) return Fail(ERROR_ACCESS_DENIED, FALSE);
    // A null buffer is accepted for zero bytes, because the loop then never runs.
    if (bytesToRead > 0 && !buffer) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    char* bytes = static_cast<char*>(buffer);
    DWORD done = 0;
    while (done < bytesToRead) {
        ssize_t n = read(open->fd, bytes + done, bytesToRead - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (bytesRead) *bytesRead = done;
            return Fail(pg::machine::ErrorFromErrno(errno), FALSE);
        }
        if (n == 0) break;  // end of file: success with what was there
        done += static_cast<DWORD>(n);
    }
    if (bytesRead) *bytesRead = done;
    return TRUE;
}

extern "C" DWORD GetFileSize(HANDLE file, LPDWORD fileSizeHigh) {
    auto open = FileOf(file);
    if (!open) return Fail(ERROR_INVALID_HANDLE, INVALID_FILE_SIZE);
    if (pg::faults::ShouldFail("GetFileSize", open->machinePath.c_str())) {
        return INVALID_FILE_SIZE;
    }
    struct stat st {};
    if (fstat(open->fd, &st) != 0)
        return Fail(pg::machine::ErrorFromErrno(errno), INVALID_FILE_SIZE);
    const auto size = static_cast<std::uint64_t>(st.st_size);
    // A file of 5368709120 bytes (0x140000000) gives 1 here and returns 0x40000000. Without this
    // pointer the caller gets only the low half.
    if (fileSizeHigh) *fileSizeHigh = static_cast<DWORD>(size >> 32);
    SetLastError(ERROR_SUCCESS);  // a size whose low part is 0xFFFFFFFF is told apart by this
    return static_cast<DWORD>(size & 0xFFFFFFFFu);
}

// Everything is read from the open file itself, whatever its names are now; the attribute
// word from its name at this moment, where the attributes beside the mode are kept.
extern "C" BOOL GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information) {
    auto open = FileOf(file);
    if (!open) return Fail(ERROR_INVALID_HANDLE, FALSE);
    if (pg::faults::ShouldFail("GetFileInformationByHandle", open->machinePath.c_str())) {
        return FALSE;
    }
    if (!information) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    struct stat st {};
    if (fstat(open->fd, &st) != 0) return Fail(pg::machine::ErrorFromErrno(errno), FALSE);
    char name[PATH_MAX];
    const std::string self = "/proc/self/fd/" + std::to_string(open->fd);
    // readlink() adds no terminator and cuts a long name silently, so a completely filled buffer
    // is treated as no name at all.
    const ssize_t length = readlink(self.c_str(), name, sizeof name);
    const std::string hostPath = length > 0 && static_cast<std::size_t>(length) < sizeof name
                                     ? std::string(name, static_cast<std::size_t>(length))
                                     : std::string();
    const auto size = static_cast<std::uint64_t>(st.st_size);
    // The inode number serves as the file index, so handles opened through different hard links to
    // one file report the same index.
    const auto index = static_cast<std::uint64_t>(st.st_ino);
    *information = BY_HANDLE_FILE_INFORMATION{
        pg::machine::ComposeAttributes(hostPath, st),
        pg::machine::FileTimeOf(st.st_mtim),  // no birth time is kept: the last change stands in
        pg::machine::FileTimeOf(st.st_atim),
        pg::machine::FileTimeOf(st.st_mtim),
        static_cast<DWORD>(st.st_dev),
        static_cast<DWORD>(size >> 32),
        static_cast<DWORD>(size & 0xFFFFFFFFu),
        static_cast<DWORD>(st.st_nlink),
        static_cast<DWORD>(index >> 32),
        static_cast<DWORD>(index & 0xFFFFFFFFu),
    };
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// Works out the absolute target first and seeks once, so a refused move leaves the position where
// it was. A target past the end is allowed and does not change the size by itself.
extern "C" DWORD SetFilePointer(HANDLE file, LONG distanceToMove, LONG* distanceToMoveHigh,
                                DWORD moveMethod) {
    auto open = FileOf(file);
    if (!open) return Fail(ERROR_INVALID_HANDLE, INVALID_SET_FILE_POINTER);
    if (pg::faults::ShouldFail("SetFilePointer", open->machinePath.c_str())) {
        return INVALID_SET_FILE_POINTER;
    }
    std::int64_t distance = distanceToMove;  // without a high part: a signed 32-bit distance
    if (distanceToMoveHigh) {
        // The low half goes through an unsigned type so that its top bit does not spread into the
        // high half: high 1 with low 0x80000000 is 6442450944, and high -1 with low -16 is -16.
        distance = static_cast<std::int64_t>(
            (static_cast<std::uint64_t>(static_cast<std::uint32_t>(*distanceToMoveHigh)) << 32) |
            static_cast<std::uint32_t>(distanceToMove));
    }
    int whence = SEEK_SET;
    switch (moveMethod) {
        case FILE_BEGIN:
            whence = SEEK_SET;
            break;
        case FILE_CURRENT:
            whence = SEEK_CUR;
            break;
        case FILE_END:
            whence = SEEK_END;
            break;
        default:
            return Fail(ERROR_INVALID_PARAMETER, INVALID_SET_FILE_POINTER);
    }
    off_t origin = 0;
    if (whence != SEEK_SET) {
        struct stat st {};
        if (whence == SEEK_END) {
            if (fstat(open->fd, &st) != 0)
                return Fail(ERROR_INVALID_HANDLE, INVALID_SET_FILE_POINTER);
            origin = st.st_size;
        } else {
            origin = lseek(open->fd, 0, SEEK_CUR);
        }
    }
    // In a file of 100 bytes, FILE_END with -20 gives 80, while -120 gives -20 and is refused
    // here.
    if (origin + distance < 0) return Fail(kErrorNegativeSeek, INVALID_SET_FILE_POINTER);
    off_t position = lseek(open->fd, static_cast<off_t>(origin + distance), SEEK_SET);
    if (position < 0) return Fail(pg::machine::ErrorFromErrno(errno), INVALID_SET_FILE_POINTER);
    const auto where = static_cast<std::uint64_t>(position);
    // The high part is both input and output: the distance's upper half is replaced by that of the
    // new position.
    if (distanceToMoveHigh) *distanceToMoveHigh = static_cast<LONG>(where >> 32);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(where & 0xFFFFFFFFu);
}

// Cuts or extends the file to the current position, which itself stays put. After SetFilePointer
// to 4096 in a file of 100 bytes, the file grows to 4096 and the added bytes read as zero.
extern "C" BOOL SetEndOfFile(HANDLE file) {
    auto open = FileOf(file);
    if (!open) return Fail(ERROR_INVALID_HANDLE, FALSE);
    if (pg::faults::ShouldFail("SetEndOfFile", open->machinePath.c_str())) return FALSE;
    if (!open->canWrite) return Fail(ERROR_ACCESS_DENIED, FALSE);
    off_t position = lseek(open->fd, 0, SEEK_CUR);
    if (position < 0 || ftruncate(open->fd, position) != 0) {
        return Fail(pg::machine::ErrorFromErrno(errno), FALSE);
    }
    return TRUE;
}

// Closes a file, thread or other kernel object. Probes close with FindClose and modules
// with FreeLibrary; their handles, like stale ones, are refused.
extern "C" BOOL CloseHandle(HANDLE object) {
    if (pg::faults::ShouldFail("CloseHandle")) return FALSE;
    pg::handles::Kind kind{};
    // The order matters: kind is meaningful only after KindOf succeeds, and the Find and Module
    // tests must stop the chain before Close is reached.
    if (!pg::handles::KindOf(object, &kind) || kind == pg::handles::Kind::Find ||
        kind == pg::handles::Kind::Module || !pg::handles::Close(object, kind)) {
        return Fail(ERROR_INVALID_HANDLE, FALSE);
    }
    return TRUE;
}
