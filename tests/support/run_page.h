// A progress page that behaves like the wizard's own for a test or benchmark that opens
// template 108 itself: WM_INITDIALOG starts RunInstall(page, g_sourceDir, g_targetDir) on a
// worker that ends the page with the run's result, and WM_PAINT paints the bar. Unlike the
// wizard's page it keeps no handle between pages, so a process can open it many times.
#pragma once

#include "platform/win32.h"

namespace pg::test {

INT_PTR CALLBACK RunPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace pg::test
