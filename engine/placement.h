// Putting one thing in place: a directory chain, a file under the overwrite policy, a font,
// a self-registering DLL.
#pragma once

#include "journal/journal.h"
#include "platform/win32.h"

// What a placement operation answers. The values are the operations' interface: callers
// compare them and older code passes them on as plain ints.
enum : int {
    PLACE_FAILED = 0,
    PLACE_DONE = 1,      // made: the levels, a new copy, the font in place, the DLL registered
    PLACE_REPLACED = 2,  // CopyInstallFile: an existing file was replaced
    PLACE_LEFT = -1,     // nothing done: already a directory, or an existing file left in place
    PLACE_UNREGISTERED = -1,  // InstallDll: placed, but its registration failed
};

// CopyInstallFile's two policy flags.
enum : int {
    PLACE_KEEP_READONLY = 0,
    PLACE_OVERWRITE_READONLY = 1,  // clear the read-only bit of a file in the way and replace it
    PLACE_KEEP_NEWER = 0,
    PLACE_REPLACE_NEWER = 1,  // replace a file in the way even when it is newer
};

int CreateDirectoryChain(const char* path, LPSECURITY_ATTRIBUTES securityAttributes,
                         JournalEntry** journal);
int CopyInstallFile(const char* name, const char* sourceDir, const char* destDir,
                    int overwriteReadOnly, int replaceNewer, JournalEntry** journal, int kind);
// A file of the system folder other than a self-registering DLL (a shared run-time): placed as
// CopyInstallFile places it (read-only overwritten, newer kept), except that it is left out
// (PLACE_LEFT, nothing copied or recorded) when the system folder has none but the search path
// finds the machine's own elsewhere.
int CopySystemFile(const char* name, const char* sourceDir, const char* systemDir,
                   JournalEntry** journal);
int CopyFontFile(const char* name, const char* sourceDir, const char* fontsDir,
                 JournalEntry** journal);
int InstallDll(const char* name, const char* sourceDir, const char* destDir,
               JournalEntry** journal);
int RegisterDll(const char* path);
