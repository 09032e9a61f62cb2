#include "system/shell_folders.h"

#include <cstring>

namespace {

const char kShellFoldersKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const char kFontsSuffix[] = "\\Fonts";
const DWORD kWindowsDirSize = 300;

int QueryShellFolder(HKEY root, const char* valueName, char* buffer, DWORD* size) {
    if (buffer == nullptr || size == nullptr) return 0;
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, kShellFoldersKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return 0;
    DWORD type = 0;  // received, not examined
    LONG status =
        RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer), size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return 0;
    // Text without its zero within the bytes stored is refused: callers read it as a string.
    if (std::memchr(buffer, '\0', *size) == nullptr) {
        if (*size > 0) buffer[0] = '\0';
        return 0;
    }
    return 1;
}

}  // namespace

int QueryUserShellFolder(const char* valueName, char* buffer, DWORD* size) {
    return QueryShellFolder(HKEY_CURRENT_USER, valueName, buffer, size);
}

int QueryCommonShellFolder(const char* valueName, char* buffer, DWORD* size) {
    return QueryShellFolder(HKEY_LOCAL_MACHINE, valueName, buffer, size);
}

int GetFontsDir(char* buffer, DWORD size) {
    DWORD capacity = size;
    if (QueryUserShellFolder("Fonts", buffer, &capacity) == 1) return 1;
    // The Windows directory is read with room for 300 characters, never more than the
    // caller's buffer holds.
    DWORD room = size < kWindowsDirSize ? size : kWindowsDirSize;
    UINT length = GetWindowsDirectoryA(buffer, room);
    if (length == 0 || length >= room) return 0;
    if (length + sizeof kFontsSuffix > room) return 0;  // no room left for "\Fonts"
    std::memcpy(buffer + length, kFontsSuffix, sizeof kFontsSuffix);
    return 1;
}
