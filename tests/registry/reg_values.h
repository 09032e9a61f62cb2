// Reading and writing single registry values through the registry calls, for test set-up.
#pragma once

#include <string>

#include "platform/win32.h"

namespace pg::test {

// Creates the key when missing and writes the value; the result of RegSetValueExA.
LONG WriteValue(HKEY root, const char* key, const char* name, DWORD type, const std::string& bytes);

struct StoredValue {
    LONG status = ERROR_FILE_NOT_FOUND;
    DWORD type = 0;
    std::string bytes;
};
StoredValue ReadValue(HKEY root, const char* key, const char* name);

LONG DeleteValue(HKEY root, const char* key, const char* name);
bool KeyExists(HKEY root, const char* key);

// Text with its terminating zero, as REG_SZ data.
inline std::string Sz(const std::string& text) {
    return text + '\0';
}

inline const char kShellFoldersKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
inline const char kStartupKey[] = "Software\\Pelm\\Pageglow\\Startup";

}  // namespace pg::test
