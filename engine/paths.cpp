#include "engine/paths.h"

#include <cstring>

bool IsPathSeparator(char c) {
    return c == '\\' || c == '/';
}

std::size_t PathLength(const char* text) {
    if (text == nullptr) return kPathSize;
    std::size_t length = 0;
    while (length < static_cast<std::size_t>(kPathSize) && text[length] != '\0') ++length;
    return length;
}

bool JoinPath(char (&out)[kPathSize], std::initializer_list<const char*> pieces) {
    // Built aside first, so that out may be one of the pieces.
    char joined[kPathSize];
    std::size_t at = 0;
    for (const char* piece : pieces) {
        std::size_t length = PathLength(piece);
        if (length >= static_cast<std::size_t>(kPathSize) - at) {
            out[0] = '\0';
            return false;
        }
        std::memcpy(joined + at, piece, length);
        at += length;
    }
    joined[at] = '\0';
    std::memcpy(out, joined, at + 1);
    return true;
}

bool JoinFolderAndName(char (&out)[kPathSize], const char* folder, const char* name) {
    return JoinPath(out, {folder, "\\", name});
}

bool ProbePath(const char* path, WIN32_FIND_DATAA* found) {
    HANDLE probe = FindFirstFileA(path, found);
    if (probe == INVALID_HANDLE_VALUE) return false;
    FindClose(probe);
    return true;
}
