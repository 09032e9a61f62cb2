// The calling thread's last error.
#include "platform/win32/kernel32.h"

namespace {
thread_local DWORD t_lastError = 0;
}

extern "C" DWORD GetLastError() {
    return t_lastError;
}
extern "C" void SetLastError(DWORD error) {
    t_lastError = error;
}
