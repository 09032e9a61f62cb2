// The machine-wide install lock: one program at a time installs or removes the product.
// Setup and the product's uninstaller both take it before they change anything, and a program
// that cannot take it, for any reason, changes nothing.
#pragma once

#include <string>

#include "platform/win32.h"

enum class InstallLockState {
    Taken,          // this process holds it
    HeldElsewhere,  // another setup or uninstaller holds it
    NotTaken,       // no lock could be had: nothing says that no other program runs
};

struct InstallLock {
    HANDLE handle = nullptr;  // held until CloseHandle or the end of the process
    InstallLockState state = InstallLockState::NotTaken;
    DWORD error = ERROR_SUCCESS;  // why it was not taken (NotTaken)
};

InstallLock TakeInstallLock();

// Takes the lock, or shows the one box that says why not (heldCaption for the box that another
// program holds it) and returns false: the caller then ends without changing anything.
bool TakeInstallLockOrSay(const char* heldCaption, HANDLE* lock);

// The box a second program shows before it ends.
extern const char kInstallLockText[];
// The box of a program that could not take the lock, with the reason for the error given.
std::string InstallLockFailureText(DWORD error);
