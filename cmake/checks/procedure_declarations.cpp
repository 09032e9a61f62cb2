// Procedures handed to the system, each declared as the build is told (PG_CASE): with the
// system's calling convention, which must compile, or without it, which must not.
#include "platform/win32.h"

#if PG_CASE == 0  // declared as the system calls them
INT_PTR CALLBACK DialogProcedure(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}
DWORD WINAPI ThreadProcedure(LPVOID) {
    return 0;
}
#elif PG_CASE == 1  // a dialog procedure without CALLBACK
INT_PTR DialogProcedure(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}
DWORD WINAPI ThreadProcedure(LPVOID) {
    return 0;
}
#elif PG_CASE == 2  // a thread procedure without WINAPI
INT_PTR CALLBACK DialogProcedure(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}
DWORD ThreadProcedure(LPVOID) {
    return 0;
}
#endif

DLGPROC g_dialog = DialogProcedure;
LPTHREAD_START_ROUTINE g_thread = ThreadProcedure;

int main() {
    return 0;
}
