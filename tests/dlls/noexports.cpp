// A test DLL without self-registration exports: it loads, but has nothing to call.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) std::int32_t PgTestDllVersion() {
    return 1;
}
