// A DLL with one registration export and a counter, for the module calls on both platforms
// (the contract tests and the stand-in's own module tests).
#include "platform/win32.h"

#ifdef _WIN32
#define PG_EXPORT extern "C" __declspec(dllexport)
#else
#define PG_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {
int g_registered = 0;
}

PG_EXPORT int WINAPI DllRegisterServer() {
    ++g_registered;
    return 0;
}

// How often DllRegisterServer ran in this copy of the library.
PG_EXPORT int WINAPI ProbeRegistrations() {
    return g_registered;
}
