// What the install run shows on the progress page: the two status lines, the bar, the DLL
// question's procedure, and the numbered fatal errors.
#include "wizard/feedback.h"

#include <charconv>
#include <cstring>

#include "wizard/resources.h"

HWND GetActionLine(HWND page) {
    if (!page) return nullptr;
    return GetDlgItem(page, IDC_ACTIONLINE);
}

HWND GetStatusLine(HWND page) {
    if (!page) return nullptr;
    return GetDlgItem(page, IDC_STATUSLINE);
}

void SetLineText(const char* text, HWND line) {
    if (line) SetWindowTextA(line, text);
}

int PaintProgressBar(HWND page, HDC dc, int pos, int total) {
    // total is the divisor below, so zero or less draws nothing and returns 0.
    if (!page || total <= 0) return 0;
    HWND bar = GetDlgItem(page, IDC_PROGRESSBAR);
    if (!bar) return 0;
    bool ownDc = false;
    // ProgressPageProc passes null, so the bar's own DC is borrowed here and released at the end;
    // a DC handed in stays the caller's to release.
    if (!dc) {
        dc = GetDC(bar);
        if (!dc) return 0;
        ownDc = true;
    }
    RECT client;
    GetClientRect(bar, &client);
    int width = client.right;
    int height = client.bottom;
    // Multiplying first and truncating toward zero, in 32-bit arithmetic.
    int filled = (width - 2) * pos / total;
    // With width 202, pos 1 and total 4, filled is 200 * 1 / 4 = 50 and percent is 25. With pos 4
    // of 1000, filled truncates to 0: nothing is painted, yet the result is still 1.
    int percent = pos * 100 / total;
    if (filled != 0) {
        // The percentage as digits and a percent sign; no printf, which on Windows would
        // bring in the C run-time's whole formatting code for one number.
        char text[16];
        // to_chars writes no terminator; the bound keeps two bytes back for the percent sign and
        // the null.
        char* end = std::to_chars(text, text + sizeof text - 2, percent).ptr;
        *end++ = '%';
        *end = '\0';

        HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));

        HBRUSH todo = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
        HGDIOBJ oldBrush = SelectObject(dc, todo);
        Rectangle(dc, filled, 1, width, height);

        HBRUSH done = CreateSolidBrush(0x800000);
        SelectObject(dc, done);
        Rectangle(dc, 2, 2, filled, height - 1);

        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, 0xFFFFFF);
        SetTextAlign(dc, TA_CENTER | TA_TOP);
        SelectObject(dc, GetStockObject(NULL_BRUSH));
        HGDIOBJ oldFont = SelectObject(dc, GetStockObject(SYSTEM_FONT));
        TextOutA(dc, width / 2, 9, text, static_cast<int>(std::strlen(text)));

        // The old objects go back first, because a brush must not be deleted while a DC has it
        // selected.
        SelectObject(dc, oldFont);
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
        DeleteObject(todo);
        DeleteObject(done);
    }
    if (ownDc) ReleaseDC(bar, dc);
    return 1;
}

// The dialog's result is 1 for retry, 0 for ignore and -1 for quit; other commands, Esc's IDCANCEL
// among them, leave it open.
INT_PTR CALLBACK CopyErrorDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message != WM_COMMAND) return 0;
    switch (LOWORD(wParam)) {
        case IDC_RETRY:
            EndDialog(dialog, 1);
            return 1;
        case IDC_IGNORE:
            EndDialog(dialog, 0);
            return 1;
        case IDC_QUIT:
            EndDialog(dialog, -1);
            return 1;
        default:
            return 0;
    }
}

// Returns to its caller once the box is dismissed: WM_QUIT is only posted to the calling thread's
// queue, so callers must still cope with the failure. Code 0, which the pages pass, gets the
// default text.
void FatalError(int code) {
    const char* text;
    switch (code) {
        case 1:
            text = "Error 1 - Could not find window";
            break;
        case 2:
            text = "Error 2 - Could not read find current directory";
            break;
        case 101:
            text = "Error 101 - Could not find script file";
            break;
        case 102:
            text = "Error 102 - Couldn't get system directory";
            break;
        case 103:
            text = "Error 103 - Couldn't get font directory";
            break;
        default:
            text = "Terminal installer error - Closing program";
            break;
    }
    MessageBoxA(nullptr, text, "Error", MB_OK);
    PostQuitMessage(0);
}
