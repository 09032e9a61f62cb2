// The wizard's pages and the target-folder check.
#pragma once

#include "platform/win32.h"

INT_PTR CALLBACK WelcomePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK TargetPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ConfirmPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK CompletePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ProgressPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
DWORD WINAPI InstallThreadProc(LPVOID page);

// Nonzero lets the install start: -1 for an existing folder, 1 for one just created. May rewrite
// g_targetDir with the normalised name.
int ValidateTargetDir(HWND owner, const char* target);
// result needs MAX_PATH bytes and is overwritten even on cancel, which returns 0.
int BrowseForFolder(HWND owner, const char* initialPath, char* result);
