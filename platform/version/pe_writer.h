// Writes small PE files that carry a VS_VERSIONINFO resource with a chosen file version
// (the fresh machine's OLEAUT32.DLL, test fixtures).
#pragma once

#include <cstdint>
#include <string>

namespace pg::version {

// fileVersionMS = (major << 16) | minor; fileVersionLS = (build << 16) | revision.
// Returns false when the file cannot be written.
bool WritePeWithVersion(const std::string& hostPath, std::uint32_t fileVersionMS,
                        std::uint32_t fileVersionLS);

}  // namespace pg::version
