// What the install run shows on the progress page: status lines, the bar, the DLL question,
// fatal errors.
#pragma once

#include "platform/win32.h"

HWND GetActionLine(HWND page);
HWND GetStatusLine(HWND page);
void SetLineText(const char* text, HWND line);
int PaintProgressBar(HWND page, HDC dc, int pos, int total);
INT_PTR CALLBACK CopyErrorDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void FatalError(int code);
