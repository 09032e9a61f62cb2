/*
 * Runs the installation on a worker thread while the page goes on handling messages and paints its
 * bar from the global progress counter; the worker ends the dialog with RunInstall's result.
 */
#include "tests/support/run_page.h"

#include "engine/globals.h"
#include "engine/install_run.h"
#include "wizard/feedback.h"

namespace pg::test {
namespace {

DWORD WINAPI RunWorker(LPVOID param) {
    HWND page = static_cast<HWND>(param);
    EndDialog(page, RunInstall(page, g_sourceDir, g_targetDir));
    return 1;
}

}  // namespace

INT_PTR CALLBACK RunPageProc(HWND page, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) {
        HANDLE worker = CreateThread(nullptr, 0, RunWorker, page, 0, nullptr);
        // Closing the handle does not stop the thread; nothing here waits on it.
        if (worker) CloseHandle(worker);
        return TRUE;
    }
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        BeginPaint(page, &paint);
        PaintProgressBar(page, nullptr, g_progressPos.load(std::memory_order_relaxed),
                         g_progressTotal);
        EndPaint(page, &paint);
        return TRUE;
    }
    return FALSE;
}

}  // namespace pg::test
