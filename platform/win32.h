// The platform interface: the one header set through which the installer reaches the
// machine. The installer includes nothing else of the platform, and no host header.
// On Windows it is the real one; the project's own resource description
// (platform/resource_description.h) is the same on both.
//
// On Linux the calls are the stand-in's, in these divisions:
//   win32/      the declarations below, one header per Windows library
//   files/      the machine: its root and drives (machine.h, drives.h); paths looked up
//               beneath their drive (host_files.h, beneath.h); the folder-names layer that
//               lookups ask, plain or cached (folder_names.h, folder_index.cpp, folder_watch.h);
//               the one module that makes, links, renames and removes names (name_changes.h);
//               the file, folder, probe, copy, module, mutex and memory calls on top
//   registry/   the hives: REGEDIT4 files under a lock, rewritten whole
//   shell/      ShellExecuteA, shell links and their saves, code pages
//   version/    the Windows version, version resources, the search path
//   ui/, qt/    the user-interface model and its Qt view (a module loaded when a view is wanted)
//   script/     the scripted user and the transcript
//   faults/     the fault seam the tests inject failures through
//   tuning.h    every speed switch, read once
#pragma once

#if defined(_WIN32)

#ifndef NOMINMAX
#define NOMINMAX  // std::min and std::max stay usable
#endif
#include <windows.h>
// windows.h first: the others rely on its types.
#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#else

#include "platform/win32/advapi32.h"
#include "platform/win32/gdi32.h"
#include "platform/win32/kernel32.h"
#include "platform/win32/ole32.h"
#include "platform/win32/shell32.h"
#include "platform/win32/types.h"
#include "platform/win32/user32.h"
#include "platform/win32/version.h"

#endif
