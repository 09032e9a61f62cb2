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

namespace {

bool FindOne(const char* path, WIN32_FIND_DATAA* found) {
    HANDLE probe = FindFirstFileA(path, found);
    if (probe == INVALID_HANDLE_VALUE) return false;
    FindClose(probe);
    return true;
}

// A drive root has no entry for FindFirstFileA to find; its attributes say what it is.
bool ProbeDriveRoot(const char* root, WIN32_FIND_DATAA* found) {
    const DWORD attributes = GetFileAttributesA(root);
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    std::memset(found, 0, sizeof *found);
    found->dwFileAttributes = attributes;
    return true;
}

}  // namespace

bool ProbePath(const char* path, WIN32_FIND_DATAA* found) {
    const std::size_t length = PathLength(path);
    std::size_t end = length;
    if (length < static_cast<std::size_t>(kPathSize)) {
        while (end > 0 && IsPathSeparator(path[end - 1])) --end;
    }
    // FindFirstFileA finds nothing for a name that ends in a separator, nor a drive root at all.
    // A folder typed as "C:\Apps\" and a drive such as "D:\" or "D:" still name folders.
    if (end == 2 && path[1] == ':') {
        const char root[] = {path[0], ':', '\\', '\0'};
        return ProbeDriveRoot(root, found);
    }
    if (end == length) return FindOne(path, found);
    if (end == 0) return ProbeDriveRoot(path, found);  // the current drive's root
    char trimmed[kPathSize];
    std::memcpy(trimmed, path, end);
    trimmed[end] = '\0';
    return FindOne(trimmed, found);
}
