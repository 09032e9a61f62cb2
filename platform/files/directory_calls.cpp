// Creating and removing: CreateDirectoryA, RemoveDirectoryA, DeleteFileA.
// Processes here run as root, which ignores permission bits, so read-only (a missing
// owner-write bit) is enforced here, as Windows enforces the attribute.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/files/attribute_sidecar.h"
#include "platform/files/beneath.h"
#include "platform/files/host_files.h"
#include "platform/files/name_changes.h"
#include "platform/files/opened_path.h"
#include "platform/testing.h"

using pg::machine::Fail;
using pg::machine::NotFoundError;

namespace {
constexpr DWORD kErrorDirectory = ERROR_DIRECTORY;  // the name is not a folder

// What a removal asks its lookup for: the folder that holds the name, where the lookup opens it.
// Names are made and removed in the folder that holds them, never through a link.
constexpr unsigned kChangesTheName = pg::machine::kKeepHolder | pg::machine::kKeepNameHolder;
}  // namespace

extern "C" BOOL CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES) {
    if (pg::faults::ShouldFail("CreateDirectoryA", pathName)) return FALSE;
    if (!pathName) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    DWORD error = 0;
    auto resolved = pg::machine::Resolve(pathName, &error);
    if (!resolved) return Fail(error, FALSE);
    if (resolved->exists) return Fail(ERROR_ALREADY_EXISTS, FALSE);
    if (!resolved->parentExists) return Fail(ERROR_PATH_NOT_FOUND, FALSE);
    auto holder = pg::machine::HeldFolder::Holding(*resolved);
    const std::string name = pg::machine::LastBelow(resolved->below);
    if (!holder.ok() || !holder.MakeFolder(name, 0777)) {
        return Fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : pg::machine::ErrorFromErrno(errno),
                    FALSE);
    }
    return TRUE;
}

extern "C" BOOL RemoveDirectoryA(LPCSTR pathName) {
    if (pg::faults::ShouldFail("RemoveDirectoryA", pathName)) return FALSE;
    if (!pathName) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    DWORD error = 0;
    auto resolved = pg::machine::Resolve(pathName, &error, kChangesTheName);
    if (!resolved) return Fail(error, FALSE);
    if (!resolved->exists) return Fail(NotFoundError(*resolved), FALSE);
    if (!S_ISDIR(resolved->st.st_mode)) return Fail(kErrorDirectory, FALSE);
    // A drive root is never removed; one that holds something says so first, as Windows does.
    if (resolved->isDriveRoot) {
        std::error_code ec;
        const bool empty = std::filesystem::is_empty(resolved->path, ec);
        return Fail(!ec && !empty ? ERROR_DIR_NOT_EMPTY : ERROR_ACCESS_DENIED, FALSE);
    }
    if (resolved->writeProtected) return Fail(ERROR_WRITE_PROTECT, FALSE);
    if (pg::machine::IsReadOnly(resolved->st)) return Fail(ERROR_ACCESS_DENIED, FALSE);
    auto holder = pg::machine::HeldFolder::Holding(*resolved);
    const std::string name = pg::machine::LastBelow(resolved->below);
    // A folder on the way swapped for a link out of the drive since the lookup: not found.
    if (!holder.ok()) return Fail(pg::machine::OpenError(errno), FALSE);
    if (!holder.RemoveFolder(name)) {
        return Fail(errno == EEXIST ? ERROR_DIR_NOT_EMPTY : pg::machine::ErrorFromErrno(errno),
                    FALSE);
    }
    pg::machine::sidecar::Forget(resolved->path, resolved->st);
    return TRUE;
}

extern "C" BOOL DeleteFileA(LPCSTR fileName) {
    if (pg::faults::ShouldFail("DeleteFileA", fileName)) return FALSE;
    if (!fileName) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    DWORD error = 0;
    auto resolved = pg::machine::Resolve(fileName, &error, kChangesTheName);
    if (!resolved) return Fail(error, FALSE);
    if (!resolved->exists) return Fail(NotFoundError(*resolved), FALSE);
    if (resolved->writeProtected) return Fail(ERROR_WRITE_PROTECT, FALSE);
    if (S_ISDIR(resolved->st.st_mode) || pg::machine::IsReadOnly(resolved->st)) {
        return Fail(ERROR_ACCESS_DENIED, FALSE);
    }
    auto holder = pg::machine::HeldFolder::Holding(*resolved);
    const std::string name = pg::machine::LastBelow(resolved->below);
    if (!holder.ok()) return Fail(pg::machine::OpenError(errno), FALSE);
    if (!holder.RemoveFile(name)) return Fail(pg::machine::ErrorFromErrno(errno), FALSE);
    pg::machine::sidecar::Forget(resolved->path, resolved->st);
    return TRUE;
}
