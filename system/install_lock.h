// The machine-wide install lock: one program at a time installs or removes the product.
// Setup and the product's uninstaller both take it before they change anything.
#pragma once

#include "platform/win32.h"

// The lock's handle, held until CloseHandle or the end of the process; null when another
// setup or uninstaller holds it (*heldElsewhere then 1) or when no lock could be made at all
// (*heldElsewhere 0: the caller goes on unguarded, as nothing says another one runs).
HANDLE TakeInstallLock(int* heldElsewhere);

// The box a second program shows before it ends.
extern const char kInstallLockText[];
