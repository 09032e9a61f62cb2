// A small table with one record of each kind, for the DLL, cancel and failure cases.
#include "engine/manifest.h"

const ManifestEntry g_manifest[10] = {
    {"Docs", "", 0x08u},                       // 1 directory
    {"a.txt", "/Docs", 0x00u},                 // 2 file in it
    {"first.dll", "/System/SSR Dlls", 0x16u},  // 3 DLL
    {"NoJournal", "", 0x0Cu},                  // 4 directory, not journaled
    {"nj.txt", "/NoJournal", 0x04u},           // 5 file, not journaled
    {"msvcrt40.dll", "/System", 0x10u},        // 6 the runtime DLL, exactly ENTRY_SYSTEM
    {"Skipped", "", 0x28u},                    // 7 skipped directory
    {"Balth___.ttf", "/Fonts", 0x01u},         // 8 font
    {"root.txt", "", 0x00u},                   // 9 file in the root
    {"last.dll", "/System/SSR Dlls", 0x16u},   // 10 DLL, the last record
};
const std::int32_t g_manifestCount = 10;
