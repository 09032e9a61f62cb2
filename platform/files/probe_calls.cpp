// Probing one path and its attributes: FindFirstFileA / FindClose, Get/SetFileAttributesA,
// CompareFileTime.
#include <cstring>
#include <memory>

#include "platform/files/handle_table.h"
#include "platform/files/host_files.h"
#include "platform/files/machine.h"
#include "platform/files/names.h"
#include "platform/testing.h"

using pg::machine::Fail;
using pg::machine::NotFoundError;

namespace {

bool HasWildcard(const char* path) {
    return std::strpbrk(path, "*?") != nullptr;
}

// A name ending in a separator, and a bare drive ("X:"), name no entry of a folder: Windows
// documents both as failing, whatever lies there (a drive root has no entry of its own).
bool NamesNoEntry(const char* path) {
    const std::size_t length = std::strlen(path);
    if (length == 0) return false;
    if (path[length - 1] == '\\' || path[length - 1] == '/') return true;
    const char drive = path[0];
    return length == 2 && path[1] == ':' &&
           ((drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z'));
}

// The device whose name refused the lookup of path: probes answer for it by name, as an
// archive file, and open nothing. "" when the lookup failed for another reason.
std::string_view DeviceRefused(const char* path, DWORD error) {
    if (error != ERROR_ACCESS_DENIED && error != ERROR_INVALID_HANDLE) return {};
    return pg::machine::names::DeviceNameOf(path);
}

// A probe keeps nothing open on the host; the handle only has to be closed again.
struct FindProbe {};

}  // namespace

extern "C" HANDLE FindFirstFileA(LPCSTR fileName, LPWIN32_FIND_DATAA findData) {
    if (pg::faults::ShouldFail("FindFirstFileA", fileName)) return INVALID_HANDLE_VALUE;
    if (!fileName || !findData || HasWildcard(fileName)) {
        return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    }
    if (NamesNoEntry(fileName)) return Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
    DWORD error = 0;
    auto resolved = pg::machine::Resolve(fileName, &error);
    if (!resolved) {
        const std::string_view device = DeviceRefused(fileName, error);
        if (device.empty()) return Fail(error, INVALID_HANDLE_VALUE);
        std::memset(findData, 0, sizeof *findData);
        findData->dwFileAttributes = FILE_ATTRIBUTE_ARCHIVE;
        std::memcpy(findData->cFileName, device.data(), device.size());
        return pg::handles::Register(pg::handles::Kind::Find, std::make_shared<FindProbe>());
    }
    if (!resolved->exists) return Fail(NotFoundError(*resolved), INVALID_HANDLE_VALUE);

    const struct stat& st = resolved->st;
    std::memset(findData, 0, sizeof *findData);
    findData->dwFileAttributes = pg::machine::ComposeAttributes(resolved->path, st);
    findData->ftLastWriteTime = pg::machine::FileTimeOf(st.st_mtim);
    findData->ftCreationTime = findData->ftLastWriteTime;
    findData->ftLastAccessTime = pg::machine::FileTimeOf(st.st_atim);
    if (!S_ISDIR(st.st_mode)) {
        const auto size = static_cast<std::uint64_t>(st.st_size);
        findData->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
        findData->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    }
    if (!resolved->isDriveRoot) {
        const std::string name =
            pg::machine::names::HostToAnsi(pg::machine::BaseName(resolved->path));
        std::size_t n = name.size() < MAX_PATH - 1 ? name.size() : MAX_PATH - 1;
        std::memcpy(findData->cFileName, name.data(), n);
    }
    HANDLE handle = pg::handles::Register(pg::handles::Kind::Find, std::make_shared<FindProbe>());
    return handle;
}

extern "C" BOOL FindClose(HANDLE findFile) {
    if (pg::faults::ShouldFail("FindClose")) return FALSE;
    if (!pg::handles::Close(findFile, pg::handles::Kind::Find)) {
        return Fail(ERROR_INVALID_HANDLE, FALSE);
    }
    return TRUE;
}

extern "C" DWORD GetFileAttributesA(LPCSTR fileName) {
    if (pg::faults::ShouldFail("GetFileAttributesA", fileName)) return INVALID_FILE_ATTRIBUTES;
    if (!fileName) return Fail(ERROR_INVALID_PARAMETER, INVALID_FILE_ATTRIBUTES);
    DWORD error = 0;
    auto resolved = pg::machine::Resolve(fileName, &error);
    if (!resolved) {
        // A device is there by its name alone, as an archive file would be.
        if (!DeviceRefused(fileName, error).empty()) return FILE_ATTRIBUTE_ARCHIVE;
        return Fail(error, INVALID_FILE_ATTRIBUTES);
    }
    if (!resolved->exists) return Fail(NotFoundError(*resolved), INVALID_FILE_ATTRIBUTES);
    return pg::machine::ComposeAttributes(resolved->path, resolved->st);
}

extern "C" BOOL SetFileAttributesA(LPCSTR fileName, DWORD fileAttributes) {
    if (pg::faults::ShouldFail("SetFileAttributesA", fileName)) return FALSE;
    if (!fileName) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    DWORD error = 0;
    auto resolved = pg::machine::Resolve(fileName, &error);
    if (!resolved) return Fail(error, FALSE);
    if (!resolved->exists) return Fail(NotFoundError(*resolved), FALSE);
    if (DWORD failure = pg::machine::WriteAttributesOf(*resolved, fileAttributes)) {
        return Fail(failure, FALSE);
    }
    return TRUE;
}

extern "C" LONG CompareFileTime(const FILETIME* first, const FILETIME* second) {
    auto ticks = [](const FILETIME* t) {
        return (static_cast<std::uint64_t>(t->dwHighDateTime) << 32) | t->dwLowDateTime;
    };
    const std::uint64_t a = ticks(first);
    const std::uint64_t b = ticks(second);
    return a < b ? -1 : (a > b ? 1 : 0);
}
