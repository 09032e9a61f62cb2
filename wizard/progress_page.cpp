// The progress page and the worker thread that runs the install behind it.
#include "engine/globals.h"
#include "engine/install_run.h"
#include "wizard/feedback.h"
#include "wizard/pages.h"
#include "wizard/resources.h"
#include "wizard/startup.h"

namespace {

// The page's handle, taken from the first message the procedure ever receives. Only one
// progress page is opened in a run; read and written on the user-interface thread only.
HWND s_progressPage = nullptr;

}  // namespace

INT_PTR CALLBACK ProgressPageProc(HWND page, UINT message, WPARAM wParam, LPARAM) {
    if (s_progressPage == nullptr) s_progressPage = page;

    switch (message) {
        case WM_INITDIALOG:
            PlacePage(page, false);
            // Nothing waits for the worker or uses its handle, so the handle is closed at once;
            // the worker ends the page itself. One that cannot be started would leave the page
            // up for ever, so that is reported and the page ends with 0, ending the program.
            if (HANDLE worker =
                    CreateThread(nullptr, 0, InstallThreadProc, s_progressPage, 0, nullptr)) {
                CloseHandle(worker);
            } else {
                FatalError(0);
                EndDialog(page, 0);
            }
            return TRUE;
        case WM_PAINT: {
            PAINTSTRUCT paint{};
            BeginPaint(page, &paint);
            PaintProgressBar(page, nullptr, g_progressPos.load(std::memory_order_relaxed),
                             g_progressTotal);
            EndPaint(page, &paint);
            return TRUE;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) != IDC_NEXT) return FALSE;  // Quit Install
            g_cancelRequested.store(1, std::memory_order_relaxed);
            return TRUE;
        case WM_PAGE_DONE:
            EndDialog(page, 0);
            return TRUE;
        default:
            return FALSE;  // WM_CLOSE included: the user cannot close this page
    }
}

DWORD WINAPI InstallThreadProc(LPVOID parameter) {
    HWND page = static_cast<HWND>(parameter);
    SetLineText("Thread info", GetStatusLine(page));
    int result = RunInstall(page, g_sourceDir, g_targetDir);
    EndDialog(page, result);
    return 1;
}
