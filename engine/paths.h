// Bounded path building and the probe of one path. Every path of the system lives in a buffer
// of kPathSize characters, terminator included; a path that would not fit is refused, never cut.
#pragma once

#include <cstddef>
#include <initializer_list>

#include "platform/win32.h"

inline constexpr int kPathSize = 300;

// Both separators count wherever a path is examined.
bool IsPathSeparator(char c);

// The length of text when it ends within a path buffer; kPathSize when it does not (or is null).
std::size_t PathLength(const char* text);

// The pieces one after another in out. False, with out empty, when the result and its
// terminator would not fit or a piece is null. A piece may be out itself.
bool JoinPath(char (&out)[kPathSize], std::initializer_list<const char*> pieces);

// folder, "\", name: the join the placement operations make, whatever separators the folder holds.
bool JoinFolderAndName(char (&out)[kPathSize], const char* folder, const char* name);

// Probes one path (never a wildcard) and closes the probe at once; true when something is there.
// A path may end in separators, and may be a drive root ("D:\", "D:"), whose found data holds
// only its attributes.
bool ProbePath(const char* path, WIN32_FIND_DATAA* found);
