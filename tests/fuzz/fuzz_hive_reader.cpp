// The hive reader on arbitrary file contents: the text is written as the user hive, then
// read back through the registry calls, as the installer reads it.
#include <cstdint>
#include <fstream>

#include "platform/files/machine.h"
#include "platform/testing.h"
#include "platform/win32.h"
#include "tests/fuzz/fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pg::fuzz::MachineRoot();
    {
        std::ofstream hive(pg::machine::UserHivePath(), std::ios::binary | std::ios::trunc);
        hive.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const char* keys[] = {"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                          "Software\\Pelm\\Pageglow\\Startup", "Software", ""};
    const char* values[] = {"Fonts", "Programs", "InstallDir", nullptr, ""};
    for (const char* keyName : keys) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, keyName, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
            continue;
        for (const char* valueName : values) {
            BYTE buffer[300];
            DWORD bytes = sizeof(buffer);
            DWORD type = 0;
            LONG rc = RegQueryValueExA(key, valueName, nullptr, &type, buffer, &bytes);
            if (rc == ERROR_SUCCESS && bytes > sizeof(buffer)) __builtin_trap();
        }
        RegCloseKey(key);
    }
    if (pg::counters::OpenKeys() != 0) __builtin_trap();
    return 0;
}
