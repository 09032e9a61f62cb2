// A named mutex is the one object every process on a Windows machine sees by name, and the
// system removes it when its last holder ends, however it ends.
#include "system/install_lock.h"

namespace {

// The global namespace makes the name one per machine also across sessions; systems before
// session namespaces refuse the backslash, and take the plain name.
const char kGlobalName[] = "Global\\Pelm PageGlow Install";
const char kPlainName[] = "Pelm PageGlow Install";

}  // namespace

const char kInstallLockText[] =
    "Pelm PageGlow is being installed or removed by another program on this computer.\n\n"
    "Wait until it has finished, then try again.";

HANDLE TakeInstallLock(int* heldElsewhere) {
    *heldElsewhere = 0;
    HANDLE lock = CreateMutexA(nullptr, FALSE, kGlobalName);
    if (lock == nullptr) lock = CreateMutexA(nullptr, FALSE, kPlainName);
    if (lock == nullptr) return nullptr;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(lock);
        *heldElsewhere = 1;
        return nullptr;
    }
    return lock;
}
