// The fonts of the manifest announced to the system after the walk placed them.
#include "engine/font_registry.h"

#include <cstring>

#include "engine/font_name.h"
#include "engine/manifest.h"
#include "engine/paths.h"
#include "platform/win32.h"

namespace {

constexpr char kTrueTypeSuffix[] = " (TrueType)";
// Value names of the Fonts key stay well within the 255 characters every Windows allows.
constexpr std::size_t kFullNameSize = 200;
constexpr std::size_t kValueNameSize = kFullNameSize + sizeof kTrueTypeSuffix;

// A record the walk places in the fonts folder: a font, and nothing that sends it elsewhere.
bool PlacedInFontsFolder(const ManifestEntry& entry) {
    const std::uint32_t elsewhere = ENTRY_SYSTEM | ENTRY_DLL | ENTRY_DIRECTORY | ENTRY_SKIP;
    return (entry.flags & ENTRY_FONT) != 0 && (entry.flags & elsewhere) == 0 &&
           std::memchr(entry.name, 0, sizeof entry.name) != nullptr;
}

// Loads one font and names it in the key; false when it is there already or cannot be added.
bool AnnounceFont(HKEY key, const char* fontsDir, const char* fileName) {
    char path[kPathSize];
    WIN32_FIND_DATAA found;
    if (!JoinFolderAndName(path, fontsDir, fileName) || !ProbePath(path, &found) ||
        (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return false;
    }
    char valueName[kValueNameSize];
    if (!ReadFontFullName(path, valueName, kFullNameSize)) return false;
    std::strcat(valueName, kTrueTypeSuffix);
    // Anything but a plain "not there" leaves the key alone: the machine may name it already.
    if (RegQueryValueExA(key, valueName, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_FILE_NOT_FOUND) {
        return false;
    }
    if (AddFontResourceA(path) == 0) return false;
    RegSetValueExA(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(fileName),
                   static_cast<DWORD>(std::strlen(fileName) + 1));
    return true;
}

}  // namespace

int AnnounceFonts(const char* fontsDir, int isNT) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, isNT ? kFontsKeyNT : kFontsKey9x, 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        return 0;
    }
    int added = 0;
    for (std::int32_t k = 0; k < g_manifestCount; ++k) {
        const ManifestEntry& entry = g_manifest[k];
        if (PlacedInFontsFolder(entry) && AnnounceFont(key, fontsDir, entry.name)) ++added;
    }
    RegCloseKey(key);
    if (added > 0) SendMessageA(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);
    return added;
}
