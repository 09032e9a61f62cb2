// The install run: the walk over the manifest and the commit or rollback after it.
#pragma once

#include "journal/journal.h"
#include "platform/win32.h"

int RunInstall(HWND page, const char* sourceDir, const char* targetDir);
int OpenFontsFolder(const char* folder);

// The completion phase, run by RunInstall after its walk with the run's state as it stands.
int CompleteInstall(HWND page, const char* targetDir, const char* fontsDir, JournalEntry** head,
                    int filesFailed, int dllsFailed, int fontsFailed);
