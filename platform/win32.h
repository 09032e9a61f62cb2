// The platform interface: the one header set through which the installer reaches the
// machine. The installer includes nothing else of the platform, and no host header.
#pragma once

#include "platform/win32/advapi32.h"
#include "platform/win32/gdi32.h"
#include "platform/win32/kernel32.h"
#include "platform/win32/ole32.h"
#include "platform/win32/shell32.h"
#include "platform/win32/types.h"
#include "platform/win32/user32.h"
#include "platform/win32/version.h"
