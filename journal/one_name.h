// Files the installer writes in place (the uninstall file, the recovery record) are opened by
// name and written through: a second name for the same file, a hard link planted beside the
// target, would carry those writes to a file elsewhere. Replaced files are safe: a rename
// puts a new file under the name.
#pragma once

#include "platform/win32.h"

// Whether the open file has no name but the one it was opened by. A file that cannot be
// asked counts as having more.
bool HasOneName(HANDLE file);
