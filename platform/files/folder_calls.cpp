// Folder lookups into a caller's buffer: GetSystemDirectoryA, GetWindowsDirectoryA,
// GetModuleFileNameA, GetCurrentDirectoryA.
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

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
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return Fail(pg::machine::ErrorFromErrno(errno), DWORD{0});
    return CopyFolder(pg::machine::ToMachine(cwd), buffer, bufferLength);
}

// Truncation as Win32 does it since Vista: at most size - 1 characters and a terminator,
// the result size and ERROR_INSUFFICIENT_BUFFER.
extern "C" DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
    if (pg::faults::ShouldFail("GetModuleFileNameA")) return 0;
    std::string path;
    if (!module) {
        char exe[PATH_MAX];
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n <= 0) return Fail(pg::machine::ErrorFromErrno(errno), DWORD{0});
        exe[n] = 0;
        path = pg::machine::ToMachine(exe);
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
