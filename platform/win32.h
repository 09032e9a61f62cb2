// The platform interface: the one header set through which the installer reaches the
// machine. The installer includes nothing else of the platform, and no host header.
// On Windows it is the real one; the project's own resource description
// (platform/resource_description.h) is the same on both.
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
