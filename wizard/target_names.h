// The target folder as Windows reads a path: names that end in dots or blanks name the folder
// without them, so the install joins its names to the folder that is actually made.
#pragma once

#include <cstddef>

// Writes path into out (size characters, terminator included) as the file calls treat it: the
// last name, unless a separator follows it, loses all its trailing dots and blanks, and any
// other name ending in a dot loses one dot unless it is all dots; "." and ".." stay as they are.
// A last name of nothing else but dots and blanks goes with the separator before it
// ("C:\Pelm\ " is "C:\Pelm").
// The result is never longer than path; false, with out empty, when path does not fit in size.
bool NormaliseTargetNames(const char* path, char* out, std::size_t size);
