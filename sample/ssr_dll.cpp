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

// One value of a key, the key made first when missing: each call is one rewrite of the hive,
// where creating the key and setting its value apart would be two.
LONG SetText(const char* path, const char* name, const char* text) {
    return RegSetKeyValueA(HKEY_LOCAL_MACHINE, path, name, REG_SZ, text,
                           static_cast<DWORD>(std::strlen(text) + 1));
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
    if (SetText(kClassKey, nullptr, PG_DLL_DESCRIPTION) != ERROR_SUCCESS ||
        SetText(kServerKey, nullptr, PG_DLL_FILE) != ERROR_SUCCESS ||
        SetText(kServerKey, "ThreadingModel", "Apartment") != ERROR_SUCCESS) {
        DllUnregisterServer();  // leave no half-made class behind
        return E_FAIL;
    }
    return S_OK;
}
