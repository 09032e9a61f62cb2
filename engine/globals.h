// Process-wide settings shared by the wizard and the install run.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/paths.h"  // kPathSize
#include "platform/win32.h"

extern char g_targetDir[kPathSize];   // "C:\Program Files\Pelm\Pageglow" at load
extern char g_sourceDir[kPathSize];   // the installer's folder, set at start-up
extern std::int32_t g_isNT;           // 1 on the NT platform, set by CheckPrerequisites
extern HINSTANCE g_hInstance;         // the program's resources
extern std::int32_t g_progressTotal;  // g_manifestCount, from static initialisation on

// Shared by the user-interface thread and the worker: one writer each, relaxed order.
extern std::atomic<std::uint8_t> g_cancelRequested;  // set by Quit Install
extern std::atomic<std::int32_t> g_progressPos;      // records handled so far

// The built-in target folder, which Reset restores.
extern const char kDefaultTargetDir[];
