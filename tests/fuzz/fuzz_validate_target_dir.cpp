// ValidateTargetDir on arbitrary text below C:\fuzz (it creates the folders it accepts, so
// the text stays on the machine's own drive; what an input made is removed after it). A quit is
// kept pending on this thread, so every message box it shows returns at once instead of waiting for
// a person.
#include <cstdint>
#include <cstring>

#include "platform/win32.h"
#include "tests/fuzz/fuzz_machine.h"
#include "wizard/pages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pg::fuzz::MachineRoot();
    char target[300] = "C:\\fuzz\\";
    std::size_t prefix = std::strlen(target);
    std::size_t n = size < sizeof(target) - 1 - prefix ? size : sizeof(target) - 1 - prefix;
    std::memcpy(target + prefix, data, n);
    target[prefix + n] = '\0';
    PostQuitMessage(0);
    int result = ValidateTargetDir(nullptr, target);
    if (result < -1 || result > 1) __builtin_trap();
    // The quit is still pending (each box posts it again): take it off the queue.
    MSG msg;
    GetMessageA(&msg, nullptr, 0, 0);
    pg::fuzz::RemoveWhatInputsMade();
    return 0;
}
