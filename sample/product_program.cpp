// One of PageGlow's own programs on the Windows sample medium (PageGlow.exe, UnInstall.exe, ...):
// a small real program that says which it is, so that what the installer places and links to
// can be started. Built once per program with its name and what it stands for.
#include "platform/win32.h"

#if !defined(PG_PROGRAM_NAME) || !defined(PG_PROGRAM_ROLE)
#error "each program is built with its file name and what it stands for"
#endif

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    MessageBoxA(nullptr,
                PG_PROGRAM_NAME " - " PG_PROGRAM_ROLE
                                ".\n\n"
                                "This is the sample medium's copy: a small program that only says "
                                "what it is. Pelm PageGlow's installer placed it here.",
                "Pelm PageGlow", MB_OK | MB_ICONINFORMATION);
    return 0;
}
