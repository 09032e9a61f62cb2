// Folder lookups into a caller's buffer: GetSystemDirectoryA, GetWindowsDirectoryA,
// GetModuleFileNameA, GetCurrentDirectoryA; and SetCurrentDirectoryA. The current folder is
// the machine's own, not the host process's: it starts as the installer's folder.
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/files/drives.h"
#include "platform/files/host_files.h"
#include "platform/files/machine.h"
#include "platform/testing.h"

using pg::machine::Fail;

namespace {

// The folder rule: on success the length without the terminator; when the buffer is too
// small, the size it needs with the terminator, and nothing is written.
UINT CopyFolder(const std::string& path, LPSTR buffer, UINT size) {
    const auto length = static_cast<UINT>(path.size());
    if (!buffer || size <= length) return length + 1;
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return length;
}

}  // namespace

extern "C" UINT GetWindowsDirectoryA(LPSTR buffer, UINT size) {
    if (pg::faults::ShouldFail("GetWindowsDirectoryA")) return 0;
    return CopyFolder("C:\\WINDOWS", buffer, size);
}

extern "C" UINT GetSystemDirectoryA(LPSTR buffer, UINT size) {
    if (pg::faults::ShouldFail("GetSystemDirectoryA")) return 0;
    return CopyFolder("C:\\WINDOWS\\SYSTEM", buffer, size);
}

extern "C" DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer) {
    if (pg::faults::ShouldFail("GetCurrentDirectoryA")) return 0;
    return CopyFolder(pg::machine::CurrentFolder(), buffer, bufferLength);
}

extern "C" BOOL SetCurrentDirectoryA(LPCSTR pathName) {
    if (pg::faults::ShouldFail("SetCurrentDirectoryA", pathName)) return FALSE;
    if (!pathName) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    DWORD error = 0;
    auto resolved = pg::machine::Resolve(pathName, &error);
    if (!resolved) return Fail(error, FALSE);
    if (!resolved->exists) return Fail(pg::machine::NotFoundError(*resolved), FALSE);
    if (!S_ISDIR(resolved->st.st_mode)) return Fail(ERROR_DIRECTORY, FALSE);
    const std::string machinePath = pg::machine::ToMachine(resolved->path);
    if (machinePath.empty() || machinePath.size() >= MAX_PATH) {
        return Fail(ERROR_FILENAME_EXCED_RANGE, FALSE);
    }
    pg::machine::SetCurrentFolder(machinePath);
    return TRUE;
}

// Truncation as Win32 does it since Vista: at most size - 1 characters and a terminator,
// the result size and ERROR_INSUFFICIENT_BUFFER.
extern "C" DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
    if (pg::faults::ShouldFail("GetModuleFileNameA")) return 0;
    std::string path;
    if (!module) {
        path = pg::machine::InstallerPath();
        if (path.empty()) return Fail(ERROR_PATH_NOT_FOUND, DWORD{0});
    } else {
        path = pg::machine::ModulePath(module);
        if (path.empty()) return Fail(ERROR_MOD_NOT_FOUND, DWORD{0});
    }
    if (!fileName || size == 0) return Fail(ERROR_INSUFFICIENT_BUFFER, DWORD{0});
    if (path.size() < size) {
        std::memcpy(fileName, path.c_str(), path.size() + 1);
        return static_cast<DWORD>(path.size());
    }
    std::memcpy(fileName, path.data(), size - 1);
    fileName[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
}
