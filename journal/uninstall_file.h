// The uninstall file PG.UNI: the journal of a completed run, appended to the target folder.
#pragma once

#include "journal/journal.h"

int WriteUninstallFile(const char* targetDir, JournalEntry** head);
