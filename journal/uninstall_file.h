// The uninstall file PG.UNI: the journal of a completed run, appended to the target folder.
#pragma once

#include <cstdint>

#include "engine/paths.h"
#include "journal/journal.h"

// 0 without writing, the journal untouched, also when the file is larger than the reader's
// cap (kMaxUninstallFileBytes): a block beyond it could never be read back.
int WriteUninstallFile(const char* targetDir, JournalEntry** head);

// Whether targetDir's uninstall file is larger than the reader's cap; its path and length then
// in path and *size.
bool UninstallFileTooLarge(const char* targetDir, char (&path)[kPathSize], std::uint64_t* size);
