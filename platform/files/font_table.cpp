// The system's font table: the font files that AddFontResourceA loaded, by canonical host
// path with ASCII case folded (one file however its machine path is spelt), each with the
// number of times it was added.
#include <limits.h>
#include <stdlib.h>

#include <map>
#include <mutex>

#include "platform/files/host_files.h"
#include "platform/testing.h"
#include "platform/win32/gdi32.h"

using pg::machine::Fail;

namespace {

std::mutex g_fontsMutex;
std::map<std::string, int> g_fonts;

// The key of a font file: its real path, or that of its folder when the file has gone.
std::optional<std::string> FontKey(const char* machinePath) {
    if (!machinePath) return std::nullopt;
    auto resolved = pg::machine::Resolve(machinePath);
    if (!resolved) return std::nullopt;
    char buffer[PATH_MAX];
    std::string key;
    if (realpath(resolved->path.c_str(), buffer)) {
        key = buffer;
    } else {
        const std::string& path = resolved->path;
        const std::size_t slash = path.rfind('/');
        const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
        key =
            (realpath(folder.c_str(), buffer) ? std::string(buffer) : folder) + path.substr(slash);
    }
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

}  // namespace

extern "C" int AddFontResourceA(LPCSTR fileName) {
    if (pg::faults::ShouldFail("AddFontResourceA", fileName)) return 0;
    if (!fileName) return Fail(ERROR_INVALID_PARAMETER, 0);
    auto resolved = pg::machine::Resolve(fileName);
    if (!resolved || !resolved->exists || !S_ISREG(resolved->st.st_mode)) {
        return Fail(ERROR_FILE_NOT_FOUND, 0);
    }
    auto key = FontKey(fileName);
    if (!key) return Fail(ERROR_FILE_NOT_FOUND, 0);
    std::lock_guard lock(g_fontsMutex);
    ++g_fonts[*key];
    return 1;
}

extern "C" BOOL RemoveFontResourceA(LPCSTR fileName) {
    if (pg::faults::ShouldFail("RemoveFontResourceA", fileName)) return FALSE;
    auto key = FontKey(fileName);
    if (!key) return Fail(ERROR_FILE_NOT_FOUND, FALSE);
    std::lock_guard lock(g_fontsMutex);
    auto it = g_fonts.find(*key);
    if (it == g_fonts.end()) return Fail(ERROR_FILE_NOT_FOUND, FALSE);
    if (--it->second == 0) g_fonts.erase(it);
    return TRUE;
}

namespace pg::fonts {

bool IsLoaded(std::string_view machinePath) {
    auto key = FontKey(std::string(machinePath).c_str());
    if (!key) return false;
    std::lock_guard lock(g_fontsMutex);
    return g_fonts.count(*key) != 0;
}

}  // namespace pg::fonts
