// A product of four records for whole runs: a folder, two files at the top, one in the folder.
#include "engine/manifest.h"

const ManifestEntry g_manifest[] = {
    {"Samples", "", ENTRY_DIRECTORY},
    {"PageGlow.exe", "", 0},
    {"Readme.txt", "", 0},
    {"a.gif", "/Samples", 0},
};
const std::int32_t g_manifestCount = 4;
