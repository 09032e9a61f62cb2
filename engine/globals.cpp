#include "engine/globals.h"

#include "engine/manifest.h"

const char kDefaultTargetDir[] = "C:\\Program Files\\Pelm\\Pageglow";

char g_targetDir[kPathSize] = "C:\\Program Files\\Pelm\\Pageglow";
char g_sourceDir[kPathSize] = "";
std::int32_t g_isNT = 0;
HINSTANCE g_hInstance = nullptr;
// g_manifestCount is constant-initialised, so it is set before this dynamic initialiser runs.
std::int32_t g_progressTotal = g_manifestCount;

std::atomic<std::uint8_t> g_cancelRequested{0};
std::atomic<std::int32_t> g_progressPos{0};
