#include "wizard/target_names.h"

#include <cstring>

#include "engine/paths.h"

namespace {

bool IsDotOrBlank(char c) {
    return c == '.' || c == ' ';
}

// "." and "..": the folder itself and the one above, not names.
bool IsRelativeName(const char* name, std::size_t length) {
    return (length == 1 && name[0] == '.') || (length == 2 && name[0] == '.' && name[1] == '.');
}

bool OnlyDots(const char* name, std::size_t length) {
    for (std::size_t k = 0; k < length; ++k)
        if (name[k] != '.') return false;
    return true;
}

}  // namespace

bool NormaliseTargetNames(const char* path, char* out, std::size_t size) {
    if (size == 0) return false;
    out[0] = '\0';
    if (path == nullptr) return false;
    const std::size_t length = std::strlen(path);
    if (length >= size) return false;

    std::size_t written = 0;
    std::size_t i = 0;
    while (i < length) {
        if (IsPathSeparator(path[i])) {
            out[written++] = path[i++];
            continue;
        }
        std::size_t end = i;
        while (end < length && !IsPathSeparator(path[end])) ++end;
        std::size_t kept = end - i;
        const bool last = end == length;
        if (!IsRelativeName(path + i, kept)) {
            if (last) {
                while (kept > 0 && IsDotOrBlank(path[i + kept - 1])) --kept;
            } else if (path[i + kept - 1] == '.' && !OnlyDots(path + i, kept)) {
                --kept;
            }
        }
        // A last name of dots and blanks only: the folder before it, without its separator
        // (unless that separator is the drive's root or the whole path's start).
        if (kept == 0 && last && written > 0 && IsPathSeparator(out[written - 1])) {
            const bool root = written == 1 || (written == 3 && out[1] == ':');
            if (!root) --written;
        }
        std::memcpy(out + written, path + i, kept);
        written += kept;
        i = end;
    }
    out[written] = '\0';
    return true;
}
