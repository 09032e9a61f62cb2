// Folders that only the system knows: fonts and the Start-menu Programs folders.
#pragma once

#include "platform/win32.h"

int QueryUserShellFolder(const char* valueName, char* buffer, DWORD* size);
int QueryCommonShellFolder(const char* valueName, char* buffer, DWORD* size);
int GetFontsDir(char* buffer, DWORD size);
