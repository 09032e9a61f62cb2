// A DLL that registers itself the way a COM server does: it writes and removes its own
// keys through the registry calls of the process that loads it.
#include <cstdint>
#include <cstring>

#include "platform/win32/advapi32.h"

namespace {

const char kClassKey[] = "CLSID\\{0E6A2B4C-1D3F-4A5B-9C7D-8E9FA0B1C2D3}";
const char kServerKey[] = "CLSID\\{0E6A2B4C-1D3F-4A5B-9C7D-8E9FA0B1C2D3}\\InprocServer32";

LONG SetDefault(const char* keyName, const char* text) {
    HKEY key = nullptr;
    char noClass[] = "";
    LONG status = RegCreateKeyExA(HKEY_CLASSES_ROOT, keyName, 0, noClass, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) return status;
    status = RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                            static_cast<DWORD>(std::strlen(text) + 1));
    RegCloseKey(key);
    return status;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT WINAPI DllRegisterServer() {
    if (SetDefault(kClassKey, "Registry test object") != ERROR_SUCCESS) return 1;
    if (SetDefault(kServerKey, "C:\\WINDOWS\\SYSTEM\\REGTEST.DLL") != ERROR_SUCCESS) return 1;
    return 0;
}

extern "C" __attribute__((visibility("default"))) HRESULT WINAPI DllUnregisterServer() {
    if (RegDeleteKeyA(HKEY_CLASSES_ROOT, kServerKey) != ERROR_SUCCESS) return 1;
    if (RegDeleteKeyA(HKEY_CLASSES_ROOT, kClassKey) != ERROR_SUCCESS) return 1;
    return 0;
}
