// The lines in which Confirm details draws the folder: as many as its text has room for,
// broken after a separator or where a line is full, so that the whole folder can be read.
#pragma once

#include "engine/paths.h"

inline constexpr int kFolderLines = 3;

struct FolderLines {
    int count = 0;
    char line[kFolderLines][kPathSize + 3];  // room for the "..." a shortened folder takes
};

// A text's width in pixels; context is the measure's own.
using MeasureText = int (*)(const char* text, int length, void* context);

// Lays folder out in at most kFolderLines lines of width pixels. A line ends after the last
// separator that fits on it, or where it is full when none does or when the name after that
// separator is too wide for any line. A folder that needs more
// lines is shown as its start and its last name with "..." between ("C:\Program
// Files\Pel...\Last name"), as much of the start as leaves the whole in the lines; when even
// the last name does not fit, the folder's first lines with "..." at the end of the last.
void LayOutFolder(const char* folder, int width, MeasureText measure, void* context,
                  FolderLines* out);
