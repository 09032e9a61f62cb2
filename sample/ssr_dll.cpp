// A self-registering DLL of PageGlow: it enters its class under
// HKEY_LOCAL_MACHINE\Software\Classes\CLSID, with an InprocServer32 key naming the DLL, and
// removes both again, as an in-process server does. On the stand-in the registry calls are the
// installer's own, resolved when the installer loads the DLL; on Windows they are ADVAPI32's.
#include <cstdint>
#include <cstring>

#if defined(_WIN32)
#include "platform/win32.h"
#define PG_EXPORT extern "C" __declspec(dllexport)
#else
#include "platform/win32/advapi32.h"
#define PG_EXPORT extern "C" __attribute__((visibility("default")))
#endif

#if !defined(PG_DLL_CLSID) || !defined(PG_DLL_FILE) || !defined(PG_DLL_DESCRIPTION)
#error "each sample DLL is built with its class id, file name and description"
#endif

namespace {

constexpr char kClassKey[] = "Software\\Classes\\CLSID\\" PG_DLL_CLSID;
constexpr char kServerKey[] = "Software\\Classes\\CLSID\\" PG_DLL_CLSID "\\InprocServer32";

struct Value {
    const char* name;  // nullptr: the key's default value
    const char* text;
};

// Opens key path (making it and its missing parents first) and sets its values, closing the key
// on every way out: RegCreateKeyExA and RegSetValueExA are on every Windows. The server key is
// made first, so that its parent, the class key, is made in the same call.
LONG WriteKey(const char* path, const Value* values, int count) {
    HKEY key = nullptr;
    LONG rc = RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_WRITE, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    for (int i = 0; i < count && rc == ERROR_SUCCESS; ++i) {
        rc = RegSetValueExA(key, values[i].name, 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(values[i].text),
                            static_cast<DWORD>(std::strlen(values[i].text) + 1));
    }
    RegCloseKey(key);
    return rc;
}

bool Gone(LONG rc) {
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}

}  // namespace

PG_EXPORT HRESULT WINAPI DllUnregisterServer() {
    // The subkey first: a key is deleted only when it has no subkeys.
    bool server = Gone(RegDeleteKeyA(HKEY_LOCAL_MACHINE, kServerKey));
    bool cls = Gone(RegDeleteKeyA(HKEY_LOCAL_MACHINE, kClassKey));
    return server && cls ? S_OK : E_FAIL;
}

PG_EXPORT HRESULT WINAPI DllRegisterServer() {
    const Value server[] = {{nullptr, PG_DLL_FILE}, {"ThreadingModel", "Apartment"}};
    const Value cls[] = {{nullptr, PG_DLL_DESCRIPTION}};
    if (WriteKey(kServerKey, server, 2) != ERROR_SUCCESS ||
        WriteKey(kClassKey, cls, 1) != ERROR_SUCCESS) {
        DllUnregisterServer();  // leave no half-made class behind
        return E_FAIL;
    }
    return S_OK;
}
