#include "engine/dll_server.h"

#include "platform/win32.h"

int CallDllServer(const char* path, const char* exportName) {
    if (path == nullptr) return 0;
    HMODULE library = LoadLibraryA(path);
    if (library == nullptr) return 0;
    FARPROC proc = GetProcAddress(library, exportName);
    if (proc == nullptr) {
        FreeLibrary(library);
        return 0;
    }
    // The export's real type: no arguments, a 32-bit status, the system's calling convention;
    // S_FALSE counts as failure.
    auto server = reinterpret_cast<HRESULT(WINAPI*)()>(reinterpret_cast<void (*)()>(proc));
    HRESULT status = server();
    FreeLibrary(library);
    return status == S_OK ? 1 : 0;
}
