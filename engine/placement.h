// Putting one thing in place: a directory chain, a file under the overwrite policy, a font,
// a self-registering DLL.
#pragma once

#include "journal/journal.h"
#include "platform/win32.h"

int CreateDirectoryChain(const char* path, LPSECURITY_ATTRIBUTES securityAttributes,
                         JournalEntry** journal);
int CopyInstallFile(const char* name, const char* sourceDir, const char* destDir,
                    int overwriteReadOnly, int replaceNewer, JournalEntry** journal, int kind);
int CopyFontFile(const char* name, const char* sourceDir, const char* fontsDir,
                 JournalEntry** journal);
int InstallDll(const char* name, const char* sourceDir, const char* destDir,
               JournalEntry** journal);
int RegisterDll(const char* path);
