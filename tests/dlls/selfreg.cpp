// A self-registering test DLL. Each export appends "<dll name> <export name>" as one line to
// the file named by PGSETUP_TEST_DLL_LOG (when set), then returns the status this build of
// the DLL was made with (PG_TEST_DLL_STATUS).
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/win32/types.h"

namespace {

void Log(const char* exportName) {
    const char* logPath = std::getenv("PGSETUP_TEST_DLL_LOG");
    if (logPath == nullptr || *logPath == '\0') return;
    std::FILE* log = std::fopen(logPath, "a");
    if (log == nullptr) return;
    std::fprintf(log, "%s %s\n", PG_TEST_DLL_NAME, exportName);
    std::fclose(log);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT WINAPI DllRegisterServer() {
    Log("DllRegisterServer");
    return static_cast<HRESULT>(PG_TEST_DLL_STATUS);
}

extern "C" __attribute__((visibility("default"))) HRESULT WINAPI DllUnregisterServer() {
    Log("DllUnregisterServer");
    return static_cast<HRESULT>(PG_TEST_DLL_STATUS);
}
