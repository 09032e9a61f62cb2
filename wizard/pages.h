// The wizard's pages and the target-folder check.
#pragma once

#include "platform/win32.h"

INT_PTR WelcomePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR TargetPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR ConfirmPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CompletePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR ProgressPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
// Runs on the worker thread with the page's HWND as its argument. RunInstall's result goes to
// EndDialog and becomes the page's result; the thread itself returns 1 whatever the outcome.
DWORD InstallThreadProc(LPVOID page);

int ValidateTargetDir(HWND owner, const char* target);
int BrowseForFolder(HWND owner, const char* initialPath, char* result);
