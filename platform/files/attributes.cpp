// The DOS attribute word of a host file.
//
// Read-only (0x01) is the absence of the owner-write bit and the directory bit (0x10) is the
// file type; every other bit lives in the extended attribute user.DOSATTRIB, as hex text
// ("0x22"). A path without that attribute has the bits a fresh one has on Windows: a folder
// none (so a plain folder reads exactly 0x10), a file the archive bit (so a file that was
// written, by us or by the host, reads 0x20). Storing the default removes the attribute.
// A word with no bit at all reads FILE_ATTRIBUTE_NORMAL (0x80).
#include <sys/xattr.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/files/host_files.h"
#include "platform/files/machine.h"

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

DWORD LoadStored(const std::string& hostPath, const struct stat& st) {
    char text[32];
    ssize_t length = getxattr(hostPath.c_str(), kAttributeName, text, sizeof text);
    // Missing (ENODATA) or not supported by the file system: the defaults.
    return length < 0 ? DefaultStored(st) : ParseStored(text, length, DefaultStored(st));
}

bool SaveStored(const std::string& hostPath, const struct stat& st, DWORD stored) {
    if (stored == DefaultStored(st)) {
        if (removexattr(hostPath.c_str(), kAttributeName) == 0) return true;
        return errno == ENODATA || errno == ENOTSUP;
    }
    char text[16];
    int length = std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(stored));
    return setxattr(hostPath.c_str(), kAttributeName, text, static_cast<std::size_t>(length), 0) ==
           0;
}

}  // namespace

DWORD ComposeAttributes(const std::string& hostPath, const struct stat& st) {
    DWORD word = LoadStored(hostPath, st);
    if (S_ISDIR(st.st_mode)) word |= FILE_ATTRIBUTE_DIRECTORY;
    if (IsReadOnly(st)) word |= FILE_ATTRIBUTE_READONLY;
    return word == 0 ? FILE_ATTRIBUTE_NORMAL : word;
}

bool CopyExtraAttributes(int fromFd, int toFd) {
    char text[32];
    ssize_t length = fgetxattr(fromFd, kAttributeName, text, sizeof text);
    if (length < 0) return true;  // nothing stored: the copy has the defaults too
    return fsetxattr(toFd, kAttributeName, text, static_cast<std::size_t>(length), 0) == 0;
}

DWORD ReadAttributes(const std::string& hostPath) {
    struct stat st {};
    if (stat(hostPath.c_str(), &st) != 0) return INVALID_FILE_ATTRIBUTES;
    return ComposeAttributes(hostPath, st);
}

// The directory bit is the file type and cannot be changed; FILE_ATTRIBUTE_NORMAL means
// "no other bit".
bool WriteAttributes(const std::string& hostPath, DWORD attributes) {
    struct stat st {};
    if (stat(hostPath.c_str(), &st) != 0) return false;
    const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (readOnly != IsReadOnly(st)) {
        mode_t mode = st.st_mode & 07777;
        mode = readOnly ? (mode & ~static_cast<mode_t>(0222)) : (mode | S_IWUSR);
        if (chmod(hostPath.c_str(), mode) != 0) return false;
    }
    const DWORD stored = attributes & ~kNotStored;
    if (stored == LoadStored(hostPath, st)) return true;
    return SaveStored(hostPath, st, stored);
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
        case EINVAL:
            return ERROR_INVALID_PARAMETER;
        default:
            return ERROR_ACCESS_DENIED;  // EACCES, EPERM, EROFS, EISDIR, ...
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
