// Telling the installer's windows apart from outside its code: a page or dialog is known by
// its caption and control ids, as its template in the resource table gives them; any other
// dialog of the installer is a message box. Shared by the driver and the watch DLL.
#pragma once

#include <windows.h>

#include <string>

namespace pg::drive {

// The template id a dialog window was made from, or 0 when it matches none.
int TemplateOf(HWND window);

// A window's text (WM_GETTEXT), "" when it has none.
std::string TextOf(HWND window);

// Whether a window is a dialog (class "#32770").
bool IsDialog(HWND window);

// One transcript line, without its end: kind and fields joined by tabs, a line break inside a
// field written as the two characters \n (the stand-in's transcript form).
std::string TranscriptLine(const std::string& kind, std::initializer_list<std::string> fields);

}  // namespace pg::drive
