// Start-menu shortcuts.
#pragma once

#include "journal/journal.h"

// Returns 1 once the link is saved, otherwise 0.
int CreateStartMenuShortcut(const char* targetDir, const char* fileName, const char* folderName,
                            const char* displayName, JournalEntry** journal);
// Needs no COM set-up from the caller.
int CreateShellLink(const char* targetPath, const char* linkPath);
