// Start-up and the page switcher.
#pragma once

#include "platform/win32.h"

int GetInstallerDir(char* buffer, int size);
void ShowPage(HWND currentPage, int pageId);
void PlacePage(HWND page, bool topmost);
