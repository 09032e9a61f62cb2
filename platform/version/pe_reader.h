// Reading the version resource of a PE file (PE32 or PE32+) from its bytes, and walking a
// VS_VERSIONINFO block. Every offset is checked against the bytes given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pg::version {

struct ByteRange {
    std::size_t offset = 0;
    std::size_t size = 0;
};

// The VS_VERSIONINFO block of the first RT_VERSION resource (id 1 preferred, first language),
// as a range of the file; false when the file is not a well-formed PE file or has none.
bool FindVersionResource(const std::uint8_t* file, std::size_t size, ByteRange* block);

// The value of a sub-block of a VS_VERSIONINFO block ("\" for the VS_FIXEDFILEINFO,
// "\VarFileInfo\Translation", ...), as a range of the block. Only binary values are
// returned; false for a missing or malformed node, and for "\" without a valid
// VS_FIXEDFILEINFO.
bool FindVersionValue(const std::uint8_t* block, std::size_t size, std::string_view subBlock,
                      ByteRange* value);

}  // namespace pg::version
