// The ANSI code page of this machine: Windows-1252.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pg::shell {

// The UTF-16 unit of one Windows-1252 byte (every byte has one).
char16_t AnsiToUnicode(unsigned char byte);

// The Windows-1252 form of UTF-16 text; nullopt when a unit has no byte in the code page.
std::optional<std::string> UnicodeToAnsi(std::u16string_view text);

}  // namespace pg::shell
