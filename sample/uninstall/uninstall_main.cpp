// The product's uninstaller, UnInstall.exe in the install folder: it takes the machine's
// install lock, reads PG.UNI beside itself, asks, and takes back what the installs made. On
// Windows it does so from a temporary copy of itself (temporary_copy.h).
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "sample/uninstall/removal.h"
#include "sample/uninstall/uninstall_resources.h"
#include "system/install_lock.h"
#if defined(_WIN32)
#include "sample/uninstall/temporary_copy.h"
#endif
#include "wizard/feedback.h"

namespace {

const char kCaption[] = "Pelm PageGlow Uninstall";

struct Run {
    RemovalPlan plan;
    std::vector<std::string> notRemoved;
    std::atomic<int> done{0};
    std::atomic<int> total{0};
    int shownPercent = -1;  // the worker's alone
};
Run* s_run = nullptr;  // set before the first dialog, read by its procedures and the worker

// Centred across, a third of the way down, as the installer's pages are placed.
void Place(HWND dialog) {
    RECT client{};
    GetClientRect(dialog, &client);
    int x = (GetSystemMetrics(SM_CXSCREEN) - (client.right - client.left)) / 2;
    int y = (GetSystemMetrics(SM_CYSCREEN) - (client.bottom - client.top)) / 3;
    SetWindowPos(dialog, HWND_TOP, x, y, 1, 1, SWP_NOSIZE);
}

// The install folder: the folder this program was started from.
bool OwnFolder(char* buffer, DWORD size) {
    DWORD length = GetModuleFileNameA(nullptr, buffer, size);
    if (length == 0 || length >= size) return false;
    for (DWORD i = length; i > 0; --i) {
        if (buffer[i - 1] == '\\' || buffer[i - 1] == '/') {
            buffer[i - 1] = '\0';
            return true;
        }
    }
    return false;
}

const char* NameOf(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/') name = p + 1;
    return name;
}

INT_PTR CALLBACK ConfirmProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            Place(dialog);
            SetWindowTextA(GetDlgItem(dialog, IDC_UNINSTALL_FOLDER), s_run->plan.folder.c_str());
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDC_UNINSTALL_REMOVE) EndDialog(dialog, 1);
            if (LOWORD(wParam) == IDC_UNINSTALL_CANCEL) EndDialog(dialog, 0);
            return TRUE;
        case WM_CLOSE:
            EndDialog(dialog, 0);
            return TRUE;
        default:
            return FALSE;
    }
}

// The page follows the removal by the hundredth: a few thousand entries go by in a moment,
// and a line per entry would only keep the page busy.
void Report(void* context, int done, int total, const char* path) {
    HWND page = static_cast<HWND>(context);
    const int percent = total > 0 ? done * 100 / total : 100;
    if (done != 0 && done != total && percent == s_run->shownPercent) return;
    s_run->shownPercent = percent;
    s_run->done.store(done, std::memory_order_relaxed);
    SetLineText(done < total ? "Removing" : "Removing the list of installed files",
                GetActionLine(page));
    SetLineText(NameOf(path), GetStatusLine(page));
    PaintProgressBar(page, nullptr, done, total);
}

DWORD WINAPI RemovalThreadProc(LPVOID parameter) {
    HWND page = static_cast<HWND>(parameter);
    CarryOutRemoval(s_run->plan, Report, page, &s_run->notRemoved);
    EndDialog(page, 1);
    return 0;
}

INT_PTR CALLBACK ProgressProc(HWND page, UINT message, WPARAM, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            Place(page);
            if (HANDLE worker = CreateThread(nullptr, 0, RemovalThreadProc, page, 0, nullptr)) {
                CloseHandle(worker);
            } else {
                EndDialog(page, 0);
            }
            return TRUE;
        case WM_PAINT: {
            PAINTSTRUCT paint{};
            BeginPaint(page, &paint);
            PaintProgressBar(page, nullptr, s_run->done.load(std::memory_order_relaxed),
                             s_run->total.load(std::memory_order_relaxed));
            EndPaint(page, &paint);
            return TRUE;
        }
        default:
            return FALSE;  // the removal cannot be stopped half-way, nor its page closed
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    char folder[MAX_PATH + 1];
#if defined(_WIN32)
    const UninstallerStart start = StartFromTemporaryCopy(folder, sizeof folder);
    if (start == UninstallerStart::CopyStarted) return 0;
    const bool known = start == UninstallerStart::InCopy || OwnFolder(folder, sizeof folder);
#else
    // A running program's file can be removed here: the program works from where it is.
    const bool known = OwnFolder(folder, sizeof folder);
#endif
    // Setup and this program each change what the other reads: one at a time on a machine.
    HANDLE lock = nullptr;
    if (!TakeInstallLockOrSay(kCaption, &lock)) return 0;
    Run run;
    s_run = &run;
    if (!known) {
        MessageBoxA(nullptr, "Pelm PageGlow cannot be removed: this program's folder is unknown.",
                    kCaption, MB_OK);
    } else if (!PlanRemoval(folder, &run.plan)) {
        MessageBoxA(nullptr, run.plan.problem.c_str(), kCaption, MB_OK);
    } else if (DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_UNINSTALL_CONFIRM), nullptr,
                               ConfirmProc, 0) == 1) {
        run.total.store(static_cast<int>(run.plan.steps.size()), std::memory_order_relaxed);
        if (DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_UNINSTALL_PROGRESS), nullptr,
                            ProgressProc, 0) == 1)
            MessageBoxA(nullptr, ClosingText(run.notRemoved).c_str(), kCaption, MB_OK);
    }
    s_run = nullptr;
    CloseHandle(lock);
    return 0;
}
