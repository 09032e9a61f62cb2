// The font records the announcing tests walk: fonts that land in the fonts folder, and records
// that send a font elsewhere or are passed over.
#include "engine/manifest.h"

extern const ManifestEntry g_manifest[] = {
    {"Serif.ttf", "/Fonts", ENTRY_FONT},
    {"Sans.ttf", "/Fonts", ENTRY_FONT | ENTRY_NOJOURNAL},
    {"Junk.ttf", "/Fonts", ENTRY_FONT},     // no TrueType font
    {"Missing.ttf", "/Fonts", ENTRY_FONT},  // not in the fonts folder
    {"Skipped.ttf", "/Fonts", ENTRY_FONT | ENTRY_SKIP},
    {"Mono.ttf", "/System", ENTRY_FONT | ENTRY_SYSTEM},  // placed in the system folder
    {"Readme.txt", "", 0},
};
extern const std::int32_t g_manifestCount = 7;
