/*
 * Gives tests one-statement access to a registry value or key, named by root, path and value name.
 * Each helper opens a handle of its own and closes it before returning, so the count of open keys
 * is the same before and after a call. The three that report a status give back that of the call
 * that failed, the opening included.
 */
#include "tests/registry/reg_values.h"

namespace pg::test {

LONG WriteValue(HKEY root, const char* key, const char* name, DWORD type,
                const std::string& bytes) {
    HKEY opened = nullptr;
    char noClass[] = "";
    LONG status = RegCreateKeyExA(root, key, 0, noClass, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                  nullptr, &opened, nullptr);
    if (status != ERROR_SUCCESS) return status;
    status = RegSetValueExA(opened, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                            static_cast<DWORD>(bytes.size()));
    RegCloseKey(opened);
    return status;
}

StoredValue ReadValue(HKEY root, const char* key, const char* name) {
    StoredValue value;
    HKEY opened = nullptr;
    value.status = RegOpenKeyExA(root, key, 0, KEY_QUERY_VALUE, &opened);
    if (value.status != ERROR_SUCCESS) return value;
    DWORD size = 0;
    // Asked without a buffer, the call tells the size; the second query then fills a string of
    // that size. "C:\Apps" stored with its zero gives 8 bytes, and the zero stays in the result.
    value.status = RegQueryValueExA(opened, name, nullptr, &value.type, nullptr, &size);
    if (value.status == ERROR_SUCCESS) {
        value.bytes.assign(size, '\0');
        value.status = RegQueryValueExA(opened, name, nullptr, &value.type,
                                        reinterpret_cast<BYTE*>(value.bytes.data()), &size);
        value.bytes.resize(size);
    }
    RegCloseKey(opened);
    return value;
}

LONG DeleteValue(HKEY root, const char* key, const char* name) {
    HKEY opened = nullptr;
    LONG status = RegOpenKeyExA(root, key, 0, KEY_SET_VALUE, &opened);
    if (status != ERROR_SUCCESS) return status;
    status = RegDeleteValueA(opened, name);
    RegCloseKey(opened);
    return status;
}

bool KeyExists(HKEY root, const char* key) {
    HKEY opened = nullptr;
    if (RegOpenKeyExA(root, key, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) return false;
    RegCloseKey(opened);
    return true;
}

}  // namespace pg::test
