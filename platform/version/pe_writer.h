// Writes small PE files that carry a VS_VERSIONINFO resource with a chosen file version
// (the fresh machine's OLEAUT32.DLL, test fixtures).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pg::version {

// fileVersionMS = (major << 16) | minor; fileVersionLS = (build << 16) | revision.
// Returns false when the file cannot be written.
bool WritePeWithVersion(const std::string& hostPath, std::uint32_t fileVersionMS,
                        std::uint32_t fileVersionLS);

struct PeImageOptions {
    std::uint32_t fileVersionMS = 0;
    std::uint32_t fileVersionLS = 0;
    bool pe32Plus = false;    // the 64-bit optional header
    bool withVersion = true;  // false: a resource section without RT_VERSION
};

// The bytes of such a file: DOS header, PE signature, COFF and optional headers, and one
// .rsrc section holding RT_VERSION / 1 / 0x0409 -> VS_VERSIONINFO (VS_FIXEDFILEINFO and
// VarFileInfo\Translation).
std::vector<std::uint8_t> BuildPeImage(const PeImageOptions& options);

}  // namespace pg::version
