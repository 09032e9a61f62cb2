// Creating and removing: CreateDirectoryA, RemoveDirectoryA, DeleteFileA.
// Processes here run as root, which ignores permission bits, so read-only (a missing
// owner-write bit) is enforced here, as Windows enforces the attribute.
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/files/host_files.h"
#include "platform/testing.h"

using pg::machine::Fail;
using pg::machine::NotFoundError;

namespace {
constexpr DWORD kErrorDirectory = 267;  // ERROR_DIRECTORY: the name is not a folder
}

extern "C" BOOL CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES) {
    if (pg::faults::ShouldFail("CreateDirectoryA", pathName)) return FALSE;
    if (!pathName) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    auto resolved = pg::machine::Resolve(pathName);
    if (!resolved) return Fail(ERROR_PATH_NOT_FOUND, FALSE);
    if (resolved->exists) return Fail(ERROR_ALREADY_EXISTS, FALSE);
    if (!resolved->parentExists) return Fail(ERROR_PATH_NOT_FOUND, FALSE);
    pg::machine::FolderChange change(*resolved);
    if (mkdir(resolved->path.c_str(), 0777) != 0) {
        return Fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : pg::machine::ErrorFromErrno(errno),
                    FALSE);
    }
    change.Added();
    return TRUE;
}

extern "C" BOOL RemoveDirectoryA(LPCSTR pathName) {
    if (pg::faults::ShouldFail("RemoveDirectoryA", pathName)) return FALSE;
    if (!pathName) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    auto resolved = pg::machine::Resolve(pathName);
    if (!resolved) return Fail(ERROR_PATH_NOT_FOUND, FALSE);
    if (!resolved->exists) return Fail(NotFoundError(*resolved), FALSE);
    if (!S_ISDIR(resolved->st.st_mode)) return Fail(kErrorDirectory, FALSE);
    // A drive root is never removed; one that holds something says so first, as Windows does.
    if (resolved->isDriveRoot) {
        std::error_code ec;
        const bool empty = std::filesystem::is_empty(resolved->path, ec);
        return Fail(!ec && !empty ? ERROR_DIR_NOT_EMPTY : ERROR_ACCESS_DENIED, FALSE);
    }
    if (pg::machine::IsReadOnly(resolved->st)) return Fail(ERROR_ACCESS_DENIED, FALSE);
    pg::machine::FolderChange change(*resolved);
    if (rmdir(resolved->path.c_str()) != 0) {
        return Fail(errno == EEXIST ? ERROR_DIR_NOT_EMPTY : pg::machine::ErrorFromErrno(errno),
                    FALSE);
    }
    pg::machine::sidecar::Forget(resolved->path, resolved->st);
    change.Removed();
    return TRUE;
}

extern "C" BOOL DeleteFileA(LPCSTR fileName) {
    if (pg::faults::ShouldFail("DeleteFileA", fileName)) return FALSE;
    if (!fileName) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    auto resolved = pg::machine::Resolve(fileName);
    if (!resolved) return Fail(ERROR_PATH_NOT_FOUND, FALSE);
    if (!resolved->exists) return Fail(NotFoundError(*resolved), FALSE);
    if (S_ISDIR(resolved->st.st_mode) || pg::machine::IsReadOnly(resolved->st)) {
        return Fail(ERROR_ACCESS_DENIED, FALSE);
    }
    pg::machine::FolderChange change(*resolved);
    if (unlink(resolved->path.c_str()) != 0) {
        return Fail(pg::machine::ErrorFromErrno(errno), FALSE);
    }
    pg::machine::sidecar::Forget(resolved->path, resolved->st);
    change.Removed();
    return TRUE;
}
