// LoadSavedInstallDir on arbitrary value data and type.
#include <cstdint>
#include <cstring>

#include "engine/globals.h"
#include "platform/testing.h"
#include "platform/win32.h"
#include "system/install_settings.h"
#include "tests/fuzz/fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pg::fuzz::MachineRoot();
    if (size < 1) return 0;
    // The first byte picks a type from 0 to 7 (0x0B gives 3) and the rest is the value data, so a
    // one-byte input stores an empty value.
    DWORD type = data[0] % 8;
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Pelm\\Pageglow\\Startup", 0,
                        const_cast<char*>(""), REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return 0;
    // The data goes in as it is, with no terminator added, so the loader can meet unterminated
    // text.
    RegSetValueExA(key, "InstallDir", 0, type, data + 1, static_cast<DWORD>(size - 1));
    RegCloseKey(key);

    // A guard band after the destination shows any write past its 300 characters.
    struct {
        char destination[300];
        char guard[64];
    } out;
    // 0x5A marks bytes nobody has written, in the guard and the destination alike.
    std::memset(&out, 0x5A, sizeof(out));
    int result = LoadSavedInstallDir(out.destination);
    for (char c : out.guard)
        if (c != 0x5A) __builtin_trap();
    // Result 1 must leave a terminator within the 300 characters; result 0 must leave all 300
    // untouched.
    if (result == 1 && std::memchr(out.destination, '\0', sizeof(out.destination)) == nullptr)
        __builtin_trap();
    if (result == 0)
        for (char c : out.destination)
            if (c != 0x5A) __builtin_trap();
    if (pg::counters::OpenKeys() != 0 || pg::counters::OpenFindHandles() != 0) __builtin_trap();
    return 0;
}
