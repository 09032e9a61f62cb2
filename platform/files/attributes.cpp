// The DOS attribute word of a host file.
//
// Read-only (0x01) is the absence of the owner-write bit and the directory bit (0x10) is the
// file type; every other bit lives in the extended attribute user.DOSATTRIB, as hex text
// ("0x22"). A path without that attribute has the bits a fresh one has on Windows: a folder
// none (so a plain folder reads exactly 0x10), a file the archive bit (so a file that was
// written, by us or by the host, reads 0x20). Storing the default removes the attribute.
// A word with no bit at all reads FILE_ATTRIBUTE_NORMAL (0x80). Where a file system has no
// user extended attributes, the bits go to a sidecar in the machine root instead.
#include <sys/xattr.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/files/attribute_sidecar.h"
#include "platform/files/beneath.h"
#include "platform/files/host_features.h"
#include "platform/files/host_files.h"
#include "platform/files/machine.h"
#include "platform/files/opened_path.h"

namespace pg::machine {
namespace {

constexpr const char* kAttributeName = "user.DOSATTRIB";
constexpr DWORD kNotStored =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_NORMAL;

DWORD DefaultStored(const struct stat& st) {
    return S_ISDIR(st.st_mode) ? 0 : FILE_ATTRIBUTE_ARCHIVE;
}

DWORD ParseStored(const char* text, ssize_t length, DWORD fallback) {
    if (length <= 0) return fallback;
    char buffer[32];
    std::size_t n = static_cast<std::size_t>(length) < sizeof buffer - 1
                        ? static_cast<std::size_t>(length)
                        : sizeof buffer - 1;
    for (std::size_t i = 0; i < n; ++i) buffer[i] = text[i];
    buffer[n] = 0;
    char* end = nullptr;
    unsigned long bits = std::strtoul(buffer, &end, 16);
    if (end == buffer) return fallback;
    return static_cast<DWORD>(bits) & ~kNotStored;
}

std::atomic<bool> g_simulateNone{false};

bool Unsupported() {
    return errno == ENOTSUP || errno == EOPNOTSUPP;
}

ssize_t GetText(const char* path, int fd, char* text, std::size_t size) {
    if (g_simulateNone.load(std::memory_order_relaxed)) {
        errno = ENOTSUP;
        return -1;
    }
    return fd >= 0 ? fgetxattr(fd, kAttributeName, text, size)
                   : getxattr(path, kAttributeName, text, size);
}

int SetText(const char* path, int fd, const char* text, std::size_t length) {
    if (g_simulateNone.load(std::memory_order_relaxed)) {
        errno = ENOTSUP;
        return -1;
    }
    return fd >= 0 ? fsetxattr(fd, kAttributeName, text, length, 0)
                   : setxattr(path, kAttributeName, text, length, 0);
}

int RemoveText(const char* path) {
    if (g_simulateNone.load(std::memory_order_relaxed)) {
        errno = ENOTSUP;
        return -1;
    }
    return removexattr(path, kAttributeName);
}

std::size_t FormatStored(DWORD stored, char (&text)[16]) {
    return static_cast<std::size_t>(
        std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(stored)));
}

// A folder is probed for every file placed in it: its bits are kept by the folder index.
// key is the host path the caches know the file by; name is what the calls are made on (the
// host path, or the /proc name of a descriptor opened beneath the drive).
DWORD LoadStored(const std::string& key, const char* name, const struct stat& st) {
    const bool folder = S_ISDIR(st.st_mode) && !g_simulateNone.load(std::memory_order_relaxed);
    if (folder) {
        if (auto kept = Folders().FolderBits(key, st)) return *kept;
    }
    char text[32];
    ssize_t length = GetText(name, -1, text, sizeof text);
    DWORD stored = DefaultStored(st);
    if (length >= 0) {
        stored = ParseStored(text, length, stored);
    } else if (Unsupported()) {
        sidecar::NoteUnsupported(st.st_dev);
        return sidecar::Load(key, st).value_or(stored);
    } else if (errno != ENODATA) {
        return stored;  // not read: nothing to keep
    }
    if (folder) Folders().KeepFolderBits(key, st, stored);
    return stored;
}

// A folder's kept bits are dropped before and after its bits are written: a change within
// one clock tick of the last read moves no stamp, and another thread may read meanwhile.
class ForgetFolderBitsAround {
  public:
    ForgetFolderBitsAround(const std::string& hostPath, const struct stat& st)
        : path_(S_ISDIR(st.st_mode) ? &hostPath : nullptr) {
        if (path_) Folders().ForgetFolderBits(*path_);
    }
    ~ForgetFolderBitsAround() {
        if (path_) Folders().ForgetFolderBits(*path_);
    }
    ForgetFolderBitsAround(const ForgetFolderBitsAround&) = delete;
    ForgetFolderBitsAround& operator=(const ForgetFolderBitsAround&) = delete;

  private:
    const std::string* path_;
};

bool SaveStored(const std::string& key, const char* name, const struct stat& st, DWORD stored) {
    ForgetFolderBitsAround forget(key, st);
    const bool isDefault = stored == DefaultStored(st);
    if (isDefault) {
        if (RemoveText(name) == 0 || errno == ENODATA) return true;
    } else {
        char text[16];
        if (SetText(name, -1, text, FormatStored(stored, text)) == 0) return true;
    }
    if (!Unsupported()) return false;
    sidecar::NoteUnsupported(st.st_dev);
    return sidecar::Save(key, st, isDefault ? std::nullopt : std::optional<DWORD>(stored));
}

}  // namespace

DWORD ComposeAttributes(const std::string& hostPath, const struct stat& st) {
    DWORD word = LoadStored(hostPath, hostPath.c_str(), st);
    if (S_ISDIR(st.st_mode)) word |= FILE_ATTRIBUTE_DIRECTORY;
    if (IsReadOnly(st)) word |= FILE_ATTRIBUTE_READONLY;
    return word == 0 ? FILE_ATTRIBUTE_NORMAL : word;
}

bool CopyStoredAttributes(const std::string& fromPath, const struct stat& fromSt, int fromFd,
                          int toFd, std::optional<DWORD>* afterRename) {
    char text[32];
    ssize_t length = GetText(nullptr, fromFd, text, sizeof text);
    if (length < 0) {
        if (!Unsupported()) return true;  // nothing stored: the copy has the defaults too
        sidecar::NoteUnsupported(fromSt.st_dev);
        auto bits = sidecar::Load(fromPath, fromSt);
        if (!bits) return true;
        char formatted[16];
        length = static_cast<ssize_t>(FormatStored(*bits, formatted));
        std::memcpy(text, formatted, sizeof formatted);
    }
    if (SetText(nullptr, toFd, text, static_cast<std::size_t>(length)) == 0) return true;
    if (!Unsupported()) return false;
    *afterRename = ParseStored(text, length, FILE_ATTRIBUTE_ARCHIVE);
    return true;
}

bool StoreAttributeBitsAt(int fd, const std::string& hostPath, DWORD bits) {
    struct stat st {};
    return fstat(fd, &st) == 0 && SaveStored(hostPath, FdPath(fd).c_str(), st, bits & ~kNotStored);
}

void SimulateNoExtendedAttributes(bool on) {
    g_simulateNone.store(on);
}

DWORD ReadAttributes(const std::string& hostPath) {
    struct stat st {};
    if (stat(hostPath.c_str(), &st) != 0) return INVALID_FILE_ATTRIBUTES;
    return ComposeAttributes(hostPath, st);
}

// The directory bit is the file type and cannot be changed; FILE_ATTRIBUTE_NORMAL means
// "no other bit". An ordinary user may change the extended attribute only while the file is
// writable, so the stored bits are written first, the file made writable for that moment when
// it is read-only, and the mode set last. When a later step fails, the earlier ones are undone,
// so a refused call leaves the word as it was. Every step is made on the descriptor's /proc
// name, so all of them reach the one file that was opened.
bool WriteAttributesAt(int fd, const std::string& hostPath, DWORD attributes) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    const FdPath name(fd);
    const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    const mode_t oldMode = st.st_mode & 07777;
    mode_t newMode = oldMode;
    if (readOnly != IsReadOnly(st)) {
        newMode = readOnly ? (oldMode & ~static_cast<mode_t>(0222)) : (oldMode | S_IWUSR);
    }
    const DWORD oldStored = LoadStored(hostPath, name.c_str(), st);
    const DWORD stored = attributes & ~kNotStored;
    const bool bitsChange = stored != oldStored;
    auto fail = [&](bool undoBits, mode_t modeNow) {
        const int error = errno;
        if (undoBits) SaveStored(hostPath, name.c_str(), st, oldStored);
        if (modeNow != oldMode) chmod(name.c_str(), oldMode);
        errno = error;
        return false;
    };

    mode_t modeNow = oldMode;
    if (bitsChange && !SaveStored(hostPath, name.c_str(), st, stored)) {
        if (errno != EACCES || !IsReadOnly(st)) return false;
        if (chmod(name.c_str(), oldMode | S_IWUSR) != 0) return fail(false, oldMode);
        modeNow = oldMode | S_IWUSR;
        if (!SaveStored(hostPath, name.c_str(), st, stored)) return fail(false, modeNow);
    }
    if (newMode != modeNow && chmod(name.c_str(), newMode) != 0) {
        return fail(bitsChange, modeNow);
    }
    return true;
}

DWORD WriteAttributesOf(const HostPath& path, DWORD attributes) {
    if (path.writeProtected) return ERROR_WRITE_PROTECT;
    OwnedFd fd(OpenResolved(path));
    if (!fd.ok()) return OpenError(errno);
    return WriteAttributesAt(fd.get(), path.path, attributes) ? 0 : ErrorFromErrno(errno);
}

bool WriteAttributes(const std::string& hostPath, DWORD attributes) {
    OwnedFd fd(open(hostPath.c_str(), O_PATH | O_CLOEXEC));
    return fd.ok() && WriteAttributesAt(fd.get(), hostPath, attributes);
}

DWORD ErrorFromErrno(int error) {
    switch (error) {
        case 0:
            return ERROR_SUCCESS;
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EEXIST:
            return ERROR_ALREADY_EXISTS;
        case ENOTEMPTY:
            return ERROR_DIR_NOT_EMPTY;
        case ENOSPC:
        case EDQUOT:
            return ERROR_DISK_FULL;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        case EBADF:
            return ERROR_INVALID_HANDLE;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case EBUSY:
        case ETXTBSY:
            return ERROR_SHARING_VIOLATION;
        case EIO:
            return ERROR_WRITE_FAULT;
        case EROFS:
            return ERROR_WRITE_PROTECT;  // as Windows answers for a write-protected medium
        case EINVAL:
            return ERROR_INVALID_PARAMETER;
        default:
            return ERROR_ACCESS_DENIED;  // EACCES, EPERM, EISDIR, ...
    }
}

FILETIME FileTimeOf(const struct timespec& time) {
    // 100 ns units since 1601-01-01; the Unix epoch is 11644473600 s later.
    const std::uint64_t ticks =
        (static_cast<std::uint64_t>(time.tv_sec) + 11644473600ull) * 10000000ull +
        static_cast<std::uint64_t>(time.tv_nsec) / 100;
    return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

}  // namespace pg::machine
