// Child process of the concurrency test: waits until its start pipe closes, then writes
// COUNT values named PREFIX-<n> into KEY of HKEY_CURRENT_USER of the machine named by
// PGSETUP_MACHINE, each through its own create/set/close.
//   registry_writer START_FD KEY PREFIX COUNT
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/win32.h"

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    int startFd = std::atoi(argv[1]);
    char byte = 0;
    while (read(startFd, &byte, 1) > 0) {
    }
    close(startFd);
    const char* keyName = argv[2];
    std::string prefix = argv[3];
    int count = std::atoi(argv[4]);
    for (int i = 0; i < count; ++i) {
        HKEY key = nullptr;
        char noClass[] = "";
        if (RegCreateKeyExA(HKEY_CURRENT_USER, keyName, 0, noClass, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr) != ERROR_SUCCESS)
            return 1;
        std::string name = prefix + "-" + std::to_string(i);
        std::string data = name + " data";
        LONG status = RegSetValueExA(key, name.c_str(), 0, REG_SZ,
                                     reinterpret_cast<const BYTE*>(data.c_str()),
                                     static_cast<DWORD>(data.size() + 1));
        RegCloseKey(key);
        if (status != ERROR_SUCCESS) return 1;
    }
    return 0;
}
