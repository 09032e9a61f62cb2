// SearchPathA: a file looked up in a list of folders, by default the way a library is
// looked up: the application's folder, the current folder, the system directory, the
// Windows directory, then the folders of PATH.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files/host_files.h"
#include "platform/win32.h"

namespace {

constexpr std::size_t kFolderBuffer = 300;

bool IsHostPath(const std::string& path) {
    return !path.empty() && path.front() == '/';
}

bool IsAbsolute(const std::string& name) {
    return IsHostPath(name) || name.front() == '\\' || (name.size() >= 2 && name[1] == ':');
}

std::string Join(std::string folder, const std::string& name) {
    char separator = IsHostPath(folder) ? '/' : '\\';
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
        folder.push_back(separator);
    return folder + name;
}

// What the lookup found beneath the drive: no second look by host name.
bool IsFile(const std::string& machinePath) {
    auto resolved = pg::machine::Resolve(machinePath);
    return resolved && resolved->exists && S_ISREG(resolved->st.st_mode);
}

// A folder from a call that fills a buffer, or "" when it fails or does not fit.
template <typename Call>
std::string FolderFrom(Call call) {
    char buffer[kFolderBuffer];
    auto length = static_cast<std::size_t>(call(buffer, static_cast<UINT>(sizeof buffer)));
    if (length == 0 || length >= sizeof buffer) return {};
    return std::string(buffer, length);
}

std::string ApplicationFolder() {
    char module[kFolderBuffer];
    DWORD length = GetModuleFileNameA(nullptr, module, sizeof module);
    if (length == 0 || length >= sizeof module) return {};
    std::string path(module, length);
    std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// PATH lists folders separated by ';'; a host folder in it may use the host's ':' lists.
void AppendPathFolders(const char* list, std::vector<std::string>* folders) {
    if (list == nullptr) return;
    std::string all(list);
    std::size_t start = 0;
    while (start <= all.size()) {
        std::size_t end = all.find(';', start);
        if (end == std::string::npos) end = all.size();
        std::string entry = all.substr(start, end - start);
        if (IsHostPath(entry)) {
            std::size_t from = 0;
            while (from <= entry.size()) {
                std::size_t colon = entry.find(':', from);
                if (colon == std::string::npos) colon = entry.size();
                if (colon > from) folders->push_back(entry.substr(from, colon - from));
                from = colon + 1;
            }
        } else if (!entry.empty()) {
            folders->push_back(entry);
        }
        start = end + 1;
    }
}

std::vector<std::string> DefaultFolders() {
    std::vector<std::string> folders;
    folders.push_back(ApplicationFolder());
    folders.push_back(FolderFrom([](char* b, UINT n) { return GetCurrentDirectoryA(n, b); }));
    folders.push_back(FolderFrom([](char* b, UINT n) { return GetSystemDirectoryA(b, n); }));
    folders.push_back(FolderFrom([](char* b, UINT n) { return GetWindowsDirectoryA(b, n); }));
    AppendPathFolders(std::getenv("PATH"), &folders);
    return folders;
}

}  // namespace

extern "C" DWORD SearchPathA(LPCSTR path, LPCSTR fileName, LPCSTR extension, DWORD bufferLength,
                             LPSTR buffer, LPSTR* filePart) {
    if (fileName == nullptr || *fileName == '\0' || (buffer == nullptr && bufferLength != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string name(fileName);
    // The extension is added only to a name that has none.
    std::size_t lastPart = name.find_last_of("\\/");
    std::string base = lastPart == std::string::npos ? name : name.substr(lastPart + 1);
    if (extension != nullptr && base.find('.') == std::string::npos) name += extension;

    std::string found;
    if (IsAbsolute(name)) {
        if (IsFile(name)) found = name;
    } else {
        std::vector<std::string> folders;
        if (path != nullptr) {
            AppendPathFolders(path, &folders);
        } else {
            folders = DefaultFolders();
        }
        for (const std::string& folder : folders) {
            if (folder.empty()) continue;
            std::string candidate = Join(folder, name);
            if (IsFile(candidate)) {
                found = candidate;
                break;
            }
        }
    }
    if (found.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    // Too small a buffer: nothing is written, the size needed (with the zero) is returned.
    if (found.size() + 1 > bufferLength) return static_cast<DWORD>(found.size() + 1);
    std::memcpy(buffer, found.c_str(), found.size() + 1);
    if (filePart) {
        std::size_t slash = found.find_last_of("\\/");
        *filePart = buffer + (slash == std::string::npos ? 0 : slash + 1);
    }
    return static_cast<DWORD>(found.size());
}
