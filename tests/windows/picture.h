// A picture of one of the installer's windows, as the window and its controls draw themselves
// (WM_PRINT into a bitmap of the window's size), saved as a PNG file. Taken inside the
// installer (by the watch DLL), where the window's thread can draw into the bitmap.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pg::drive {

// Saves the picture of a window of this thread to file (a Windows path); false with a reason
// when it cannot be taken or written.
bool SaveWindowPicture(HWND window, const std::string& file, std::string& why);

// The bytes of a PNG file of width x height pixels, given as rows of 8-bit red, green, blue
// from the top (uncompressed deflate blocks: the file is larger, the pixels exact).
std::vector<std::uint8_t> PngOf(int width, int height, const std::vector<std::uint8_t>& rgb);

}  // namespace pg::drive
