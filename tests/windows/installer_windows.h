// Telling the installer's windows apart from outside its code: a page or dialog is known by
// its caption and control ids, as its template in the resource table gives them; any other
// dialog of the installer is a message box. Shared by the driver and the watch DLL.
#pragma once

#include <windows.h>

#include <string>

namespace pg::drive {

// What the driver shares with the watch DLL, in memory named as the key semaphore with
// "-shared" added: the tag of the keys it is typing now (their extra information, so that a
// key from an earlier step taken late is not counted), and a request's path. A request is
// carried out inside the installer: the message registered under kRequestMessage, sent to one
// of the installer's windows with the request's kind as wParam.
struct DriverShared {
    volatile LONG keyTag;
    char path[4096];  // a folder to select, a file to save a picture in
};
constexpr const char* kRequestMessage = "pgdrive-request";

// The driver and the watch DLL both add lines to the transcript, from two processes. Under Wine
// two processes' appends to one file can overwrite each other (a line of one lost under a line
// of the other), so each writes its lines holding the mutex named as the key semaphore with
// this added.
constexpr const char* kTranscriptLockSuffix = "-transcript";
constexpr WPARAM kSelectFolder = 1;  // in the folder browser, BFFM_SETSELECTIONA
constexpr WPARAM kSavePicture = 2;   // of the window

// The template id a dialog window was made from, or 0 when it matches none.
int TemplateOf(HWND window);

// A window's text (WM_GETTEXT), "" when it has none.
std::string TextOf(HWND window);

// Whether a window is a dialog (class "#32770"), and whether it is the shell's folder browser
// (a dialog that holds a tree view).
bool IsDialog(HWND window);
bool IsFolderBrowser(HWND window);

// One transcript line, without its end: kind and fields joined by tabs, a line break inside a
// field written as the two characters \n (the stand-in's transcript form).
std::string TranscriptLine(const std::string& kind, std::initializer_list<std::string> fields);

}  // namespace pg::drive
