// The checks that refuse unsuitable systems before any page is shown.
#pragma once

#include <cstdint>

#include "platform/win32.h"

int CheckPrerequisites(HWND owner, std::int32_t* isNT);
