// The Shell Link binary file format (.lnk) as the shell-link object writes it: a header, a
// LinkInfo block that holds the target's local path, and the terminal block.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace pg::shell {

// The bytes of a link whose only setting is its target path (8-bit ANSI text, stored as
// the LocalBasePath). Without a target the link holds the header and terminal block alone.
std::vector<std::uint8_t> EncodeShellLink(std::optional<std::string_view> targetPath);

}  // namespace pg::shell
