// The full name of a TrueType font (its name table's record 4), read from the font file.
#pragma once

#include <cstddef>

// Writes the font's full name as ANSI text into out (size bytes with the terminator): the
// Windows-platform English record preferred, any Windows-platform Unicode one next, the
// Macintosh Roman one last. A character outside code page 1252's Latin-1 range becomes '?'.
// False, with out empty, when the file is no TrueType font, has no such record, or the name
// does not fit.
bool ReadFontFullName(const char* path, char* out, std::size_t size);
