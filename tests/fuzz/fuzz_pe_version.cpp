// The file-version reader on arbitrary file contents.
#include <cstdint>
#include <fstream>
#include <vector>

#include "platform/files/machine.h"
#include "platform/win32.h"
#include "tests/fuzz/fuzz_machine.h"

// Writes the input under the root as drive_c/fuzz.dll, then reads it by its machine name. Refusal
// at any step is an accepted outcome.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& root = pg::fuzz::MachineRoot();
    std::string hostPath = root + "/drive_c/fuzz.dll";
    {
        // The inner scope closes the stream, so the bytes are on disk before the reader opens the
        // file.
        std::ofstream file(hostPath, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    DWORD handle = 0;
    DWORD blockSize = GetFileVersionInfoSizeA("C:\\fuzz.dll", &handle);
    if (blockSize == 0) return 0;
    // Caps the claimed size at 64 MiB before the vector allocates it.
    if (blockSize > 64u * 1024u * 1024u) __builtin_trap();
    std::vector<BYTE> block(blockSize);
    if (!GetFileVersionInfoA("C:\\fuzz.dll", handle, blockSize, block.data())) return 0;
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (VerQueryValueA(block.data(), "\\", reinterpret_cast<LPVOID*>(&info), &length)) {
        const BYTE* begin = block.data();
        const BYTE* at = reinterpret_cast<const BYTE*>(info);
        // The whole structure must lie inside the block, not just its first byte.
        if (at < begin || at + sizeof(VS_FIXEDFILEINFO) > begin + block.size()) __builtin_trap();
        volatile DWORD ms = info->dwFileVersionMS;
        (void)ms;
    }
    return 0;
}
