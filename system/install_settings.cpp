/*
 * Keeps one install folder per user in the registry and hands it back only while it still names a
 * plain directory. Both functions return 1 on success and 0 on any failure, and a failed load
 * leaves the destination untouched. The uninstaller's ForgetSavedFolder deletes the same value, so
 * key and value names must stay equal in both places.
 */
#include "system/install_settings.h"

#include <cstring>

#include "engine/paths.h"
#include "platform/win32.h"

namespace {

const char kStartupKey[] = "Software\\Pelm\\Pageglow\\Startup";
const char kInstallDirValue[] = "InstallDir";

}  // namespace

int LoadSavedInstallDir(char* destination) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kStartupKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return 0;
    char saved[kPathSize];
    // Capacity going in, bytes read coming out; a longer stored value fails the query and so
    // counts as none saved.
    DWORD size = sizeof saved;
    DWORD type = 0;
    LONG status = RegQueryValueExA(key, kInstallDirValue, nullptr, &type,
                                   reinterpret_cast<BYTE*>(saved), &size);
    int result = 0;
    // The text must end within the bytes read before it is probed or copied.
    if (status == ERROR_SUCCESS && type == REG_SZ && std::memchr(saved, '\0', size) != nullptr) {
        // Exactly the directory bit: a folder with any other attribute is refused.
        WIN32_FIND_DATAA found;
        if (ProbePath(saved, &found) && found.dwFileAttributes == FILE_ATTRIBUTE_DIRECTORY) {
            std::memcpy(destination, saved, std::strlen(saved) + 1);
            result = 1;
        }
    }
    RegCloseKey(key);
    return result;
}

int SaveInstallDir(const char* path) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    char noClass[] = "";
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kStartupKey, 0, noClass, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, &disposition) != ERROR_SUCCESS)
        return 0;
    // Stores the whole buffer whatever the text's length, so path must point to kPathSize readable
    // bytes.
    LONG status = RegSetValueExA(key, kInstallDirValue, 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(path), kPathSize);
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? 1 : 0;
}
