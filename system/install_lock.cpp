// A named mutex is the one object every process on a Windows machine sees by name, and the
// system removes it when its last holder ends, however it ends.
#include "system/install_lock.h"

namespace {

// The global namespace makes the name one per machine also across sessions. Systems before
// session namespaces (Windows 9x, NT 4) refuse the backslash in it, and take the plain name.
const char kGlobalName[] = "Global\\Pelm PageGlow Install";
const char kPlainName[] = "Pelm PageGlow Install";

constexpr DWORD kErrorBadPathname = 161;

// What a system without session namespaces answers for a name with a backslash. Any other
// failure of the global name (ERROR_ACCESS_DENIED: another user's session holds it) leaves the
// lock untaken: a mutex of the plain name would be this session's own and guard nothing.
bool RefusesTheGlobalName(DWORD error) {
    return error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME ||
           error == kErrorBadPathname;
}

// The system's own wording for the errors a named mutex meets.
const char* SystemTextOf(DWORD error) {
    switch (error) {
        case ERROR_ACCESS_DENIED:
            return "Access is denied.";
        case ERROR_PATH_NOT_FOUND:
            return "The system cannot find the path specified.";
        case ERROR_NOT_ENOUGH_MEMORY:
            return "Not enough storage is available to process this command.";
        case ERROR_INVALID_NAME:
            return "The filename, directory name, or volume label syntax is incorrect.";
        case ERROR_FILENAME_EXCED_RANGE:
            return "The filename or extension is too long.";
        default:
            return nullptr;
    }
}

}  // namespace

const char kInstallLockText[] =
    "Pelm PageGlow is being installed or removed by another program on this computer.\n\n"
    "Wait until it has finished, then try again.";

std::string InstallLockFailureText(DWORD error) {
    std::string reason = "The install lock could not be taken: ";
    if (const char* text = SystemTextOf(error)) reason += std::string(text) + " ";
    reason += "(error " + std::to_string(error) + ")";
    return "Setup could not make sure that no other program is installing or removing Pelm "
           "PageGlow.\n\n" +
           reason + "\n\nNothing was changed.";
}

InstallLock TakeInstallLock() {
    InstallLock lock;
    lock.handle = CreateMutexA(nullptr, FALSE, kGlobalName);
    DWORD error = GetLastError();
    if (lock.handle == nullptr && RefusesTheGlobalName(error)) {
        lock.handle = CreateMutexA(nullptr, FALSE, kPlainName);
        error = GetLastError();
    }
    if (lock.handle == nullptr) {
        // A failure that leaves no error code is still a failure.
        lock.error = error != ERROR_SUCCESS ? error : static_cast<DWORD>(ERROR_ACCESS_DENIED);
        return lock;
    }
    if (error == ERROR_ALREADY_EXISTS) {
        CloseHandle(lock.handle);
        lock.handle = nullptr;
        lock.state = InstallLockState::HeldElsewhere;
        return lock;
    }
    lock.state = InstallLockState::Taken;
    return lock;
}

bool TakeInstallLockOrSay(const char* heldCaption, HANDLE* handle) {
    const InstallLock lock = TakeInstallLock();
    *handle = lock.handle;
    switch (lock.state) {
        case InstallLockState::Taken:
            return true;
        case InstallLockState::HeldElsewhere:
            MessageBoxA(nullptr, kInstallLockText, heldCaption, MB_OK);
            return false;
        case InstallLockState::NotTaken:
        default:
            MessageBoxA(nullptr, InstallLockFailureText(lock.error).c_str(), "Setup", MB_OK);
            return false;
    }
}
