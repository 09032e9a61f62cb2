// Path translation on arbitrary machine paths, and the file probe that uses it.
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/files/machine.h"
#include "platform/testing.h"
#include "platform/win32.h"
#include "tests/fuzz/fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& root = pg::fuzz::MachineRoot();
    std::string path(reinterpret_cast<const char*>(data), size);
    auto host = pg::machine::ToHost(path);
    // A path on drive C: never leaves the machine root, whatever ".." it holds.
    bool onDriveC = path.size() >= 2 && (path[0] == 'c' || path[0] == 'C') && path[1] == ':';
    if (host && onDriveC) {
        std::string normal = std::filesystem::path(*host).lexically_normal().string();
        if (normal.rfind(root, 0) != 0) __builtin_trap();
    }
    std::string text = path.substr(0, path.find('\0'));
    WIN32_FIND_DATAA found;
    HANDLE probe = FindFirstFileA(text.c_str(), &found);
    if (probe != INVALID_HANDLE_VALUE) FindClose(probe);
    if (pg::counters::OpenFindHandles() != 0) __builtin_trap();
    return 0;
}
