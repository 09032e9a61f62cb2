#include "sample/uninstall/temporary_copy.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// What the copy's command line starts with, after its own name: the marker, the starter's
// process handle (inherited), then the install folder in quotes.
const char kMarker[] = "/temporary-copy ";

// The starter ends right after starting the copy; this long is a starter that never does.
constexpr DWORD kStarterWaitMs = 60000;

// The folder that holds path, copied into folder; false when it does not fit or has none.
bool FolderOf(const char* path, char* folder, DWORD size) {
    const char* last = std::strrchr(path, '\\');
    if (!last) return false;
    const std::size_t length = static_cast<std::size_t>(last - path);
    if (length == 0 || length >= size) return false;
    std::memcpy(folder, path, length);
    folder[length] = '\0';
    return true;
}

// The command line after the program's own name, which may be quoted.
const char* Arguments(const char* line) {
    if (*line == '"') {
        const char* end = std::strchr(line + 1, '"');
        line = end ? end + 1 : line + std::strlen(line);
    } else {
        while (*line && *line != ' ' && *line != '\t') ++line;
    }
    while (*line == ' ' || *line == '\t') ++line;
    return line;
}

// The copy's side: the starter's handle and the folder from the command line. False when the
// command line is not a copy's.
bool ReadCopyArguments(const char* arguments, HANDLE* starter, char* folder, DWORD size) {
    if (std::strncmp(arguments, kMarker, sizeof kMarker - 1) != 0) return false;
    const char* p = arguments + sizeof kMarker - 1;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(p, &end, 10);
    if (end == p || *end != ' ' || end[1] != '"') return false;
    const char* start = end + 2;
    const char* close = std::strchr(start, '"');
    if (!close || close == start || static_cast<std::size_t>(close - start) >= size) return false;
    std::memcpy(folder, start, static_cast<std::size_t>(close - start));
    folder[close - start] = '\0';
    *starter = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value));
    return true;
}

// The starter's side. True when the copy runs.
bool StartCopy(const char* self, const char* folder) {
    char tempFolder[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathA(sizeof tempFolder, tempFolder);
    if (length == 0 || length >= sizeof tempFolder) return false;
    char copy[MAX_PATH + 1] = {};
    if (GetTempFileNameA(tempFolder, "PGU", 0, copy) == 0) return false;
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE file = INVALID_HANDLE_VALUE;
    if (CopyFileA(self, copy, FALSE))
        file = CreateFileA(copy, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, &inherited,
                           OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DeleteFileA(copy);
        return false;
    }
    HANDLE starter = nullptr;
    bool started = false;
    if (DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &starter,
                        SYNCHRONIZE, TRUE, 0)) {
        std::string line = std::string("\"") + copy + "\" " + kMarker +
                           std::to_string(reinterpret_cast<std::uintptr_t>(starter)) + " \"" +
                           folder + "\"";
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        started = CreateProcessA(copy, line.data(), nullptr, nullptr, TRUE, 0, nullptr, tempFolder,
                                 &startup, &process) != 0;
        if (started) {
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
        CloseHandle(starter);
    }
    // The copy holds its own handle now; without a copy this deletes the file.
    CloseHandle(file);
    return started;
}

}  // namespace

UninstallerStart StartFromTemporaryCopy(char* folder, DWORD size) {
    HANDLE starter = nullptr;
    if (ReadCopyArguments(Arguments(GetCommandLineA()), &starter, folder, size)) {
        WaitForSingleObject(starter, kStarterWaitMs);
        CloseHandle(starter);
        return UninstallerStart::InCopy;
    }
    char self[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
    if (length == 0 || length >= sizeof self || !FolderOf(self, folder, size))
        return UninstallerStart::Here;  // the caller finds the folder unknown and says so
    return StartCopy(self, folder) ? UninstallerStart::CopyStarted : UninstallerStart::Here;
}
