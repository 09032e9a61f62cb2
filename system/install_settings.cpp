#include "system/install_settings.h"

#include <cstring>

#include "platform/win32.h"

namespace {

const char kStartupKey[] = "Software\\Pelm\\Pageglow\\Startup";
const char kInstallDirValue[] = "InstallDir";
const DWORD kPathSize = 300;

}  // namespace

int LoadSavedInstallDir(char* destination) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kStartupKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return 0;
    char saved[kPathSize];
    DWORD size = kPathSize;
    DWORD type = 0;
    LONG status = RegQueryValueExA(key, kInstallDirValue, nullptr, &type,
                                   reinterpret_cast<BYTE*>(saved), &size);
    int result = 0;
    // The text must end within the bytes read before it is probed or copied.
    if (status == ERROR_SUCCESS && type == REG_SZ && std::memchr(saved, '\0', size) != nullptr) {
        WIN32_FIND_DATAA found;
        HANDLE probe = FindFirstFileA(saved, &found);
        if (probe != INVALID_HANDLE_VALUE) {
            if (found.dwFileAttributes == FILE_ATTRIBUTE_DIRECTORY) {
                std::memcpy(destination, saved, std::strlen(saved) + 1);
                result = 1;
            }
            FindClose(probe);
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
    LONG status = RegSetValueExA(key, kInstallDirValue, 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(path), kPathSize);
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? 1 : 0;
}
