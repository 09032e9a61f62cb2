// Windows keeps the file of a running program: the uninstaller, which PG.UNI lists, could not
// remove itself from the install folder. So the program the user starts copies itself into the
// temporary folder, starts the copy and ends. The copy waits for it to end, then does the work
// for the install folder it was given, from the temporary folder as its current folder (a
// process's current folder cannot be removed either).
//
// The copy removes itself the way a running program can: its starter opens the copy's file
// with FILE_FLAG_DELETE_ON_CLOSE, and the copy inherits that handle. The system deletes the
// file when the last handle goes, which is the copy's own, closed when its process ends. The
// other way, MoveFileEx(..., MOVEFILE_DELAY_UNTIL_REBOOT), would leave the file until a restart
// and a pending entry in HKEY_LOCAL_MACHINE.
#pragma once

#include "platform/win32.h"

enum class UninstallerStart {
    CopyStarted,  // this process started the temporary copy, and ends now
    InCopy,       // this process is the copy: the install folder is set
    Here,         // no copy could be made: the work is done from here
};

// Sets folder (size bytes, terminated) to the install folder for InCopy and Here.
UninstallerStart StartFromTemporaryCopy(char* folder, DWORD size);
