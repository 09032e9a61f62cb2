// The program's entry, the page switcher and the placement rule every page applies to itself.
//
// Pages run as nested modal waits: each page's command handler opens the next page from inside
// itself, so a quit request unwinds the waits innermost first and finally ends the message loop
// below. The platform's modal loop ends on EndDialog from any thread and re-posts a quit it
// meets, which is exactly what this chain relies on. Each page change adds one small frame of
// nesting, as many as the user makes moves between the pages.
#include "wizard/startup.h"

#include <cstring>

#include "engine/globals.h"
#include "system/install_lock.h"
#include "system/install_settings.h"
#include "system/prerequisites.h"
#include "wizard/feedback.h"
#include "wizard/pages.h"
#include "wizard/resources.h"

namespace {

// Runs one page modally from its template, with no owner. A page that cannot be created at all
// would leave nothing on the screen and nothing to end the program, so it is reported and the
// quit is requested.
INT_PTR OpenPage(WORD pageId, DLGPROC procedure) {
    INT_PTR result = DialogBoxParamA(g_hInstance, MAKEINTRESOURCEA(pageId), nullptr, procedure, 0);
    if (result == -1) FatalError(0);
    return result;
}

DLGPROC ProcedureOf(int pageId) {
    switch (pageId) {
        case IDD_WELCOME:
            return WelcomePageProc;
        case IDD_TARGET:
            return TargetPageProc;
        case IDD_CONFIRM:
            return ConfirmPageProc;
        default:
            return nullptr;
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    g_hInstance = instance;
    // Two runs on one machine would replace and roll back each other's files: a second setup
    // says so and ends before it has looked at anything.
    // A lock that cannot be taken guards nothing: setup ends then too.
    HANDLE installLock = nullptr;
    if (!TakeInstallLockOrSay("Setup", &installLock)) return 0;
    MSG msg{};
    if (GetInstallerDir(g_sourceDir, kPathSize - 1) == 0) FatalError(2);
    if (CheckPrerequisites(nullptr, &g_isNT) != 0) {
        LoadSavedInstallDir(g_targetDir);
        OpenPage(IDD_WELCOME, WelcomePageProc);
        while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    CloseHandle(installLock);
    return static_cast<int>(msg.wParam);
}

int GetInstallerDir(char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return 0;
    DWORD length = GetModuleFileNameA(nullptr, buffer, static_cast<DWORD>(size));
    // A path that filled the buffer may have been cut short: the folder taken from it would be
    // a wrong source tree, so it counts as not obtained.
    if (length == 0 || length >= static_cast<DWORD>(size)) {
        buffer[0] = '\0';
        return 0;
    }
    for (std::size_t i = std::strlen(buffer); i >= 1; --i) {
        if (buffer[i] == '\\' || buffer[i] == '/') {
            buffer[i] = '\0';
            break;
        }
    }
    return 1;
}

void ShowPage(HWND currentPage, int pageId) {
    switch (pageId) {
        case IDD_WELCOME:
        case IDD_TARGET:
        case IDD_CONFIRM:
            SendMessageA(currentPage, WM_PAGE_DONE, 0, 0);
            OpenPage(static_cast<WORD>(pageId), ProcedureOf(pageId));
            return;
        case IDD_PROGRESS: {
            ShowWindow(currentPage, SW_HIDE);
            INT_PTR result = OpenPage(IDD_PROGRESS, ProgressPageProc);
            if (result == 0) PostQuitMessage(0);
            // Only a run that completed leads on; a page that never ran (-1, already reported
            // with the quit request) installed nothing.
            if (result == 0 || result == -1) return;
            OpenPage(IDD_COMPLETE, CompletePageProc);
            return;
        }
        default:
            return;
    }
}

void PlacePage(HWND page, bool topmost) {
    RECT client{};
    GetClientRect(page, &client);
    int width = client.right - client.left;
    int height = client.bottom - client.top;
    int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 3;
    SetWindowPos(page, topmost ? HWND_TOPMOST : HWND_TOP, x, y, 1, 1, SWP_NOSIZE);
}
