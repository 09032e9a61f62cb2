// A DLL with one registration export and one counter, for the module calls.
#define PG_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
int g_registered = 0;
}

PG_EXPORT int DllRegisterServer() {
    ++g_registered;
    return 0;
}

// How often DllRegisterServer ran in this copy of the library.
PG_EXPORT int ProbeRegistrations() {
    return g_registered;
}
