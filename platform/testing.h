// What tests read from and do to the platform: resource counters and the fault seam.
// Not part of the installer's interface.
#pragma once

#include <functional>
#include <string_view>

#include "platform/win32/types.h"

namespace pg::counters {

int OpenFindHandles();  // FindFirstFileA handles not yet closed
int OpenFileHandles();  // CreateFileA handles not yet closed
int LoadedModules();    // LoadLibraryA loads not yet freed
int OpenKeys();         // registry keys not yet closed
int LiveDCs();          // device contexts not yet released / ended
int LiveGdiObjects();   // created GDI objects not yet deleted (stock objects excluded)
int LiveComObjects();   // COM objects not yet released
int ComInitDepth();     // CoInitialize calls on this thread not yet balanced

}  // namespace pg::counters

namespace pg::faults {

// Makes the named platform call ("CopyFileA", "DeleteFileA", "WriteFile", ...) fail without
// touching the disk. The name must be one of platform/faults/fault_names.h; any other throws
// std::invalid_argument. Its nth call from now (1 = the next one) ...
void FailNth(std::string_view call, int nth, DWORD error = 5 /* ERROR_ACCESS_DENIED */);
// ... or every call on the given machine path (compared case-insensitively, either separator).
void FailPath(std::string_view call, std::string_view machinePath, DWORD error = 5);
// ... or every call from now on.
void FailAlways(std::string_view call, DWORD error = 5);
// Runs the action at the entry of the named call's nth call from now, before the call does
// anything: what another program does between two calls of ours, at a point fixed by count
// instead of by the scheduler. The action runs on the calling thread, outside the seam's lock;
// it may use the seam itself. A failure set for the same call is decided as if it were absent.
void BeforeNth(std::string_view call, int nth, std::function<void()> action);
// Runs the action once, the first time a call reaches the named point (or asks the seam under
// that call's name) for the given machine path: a change of the test's own half-way through a
// call, such as a folder swapped for a link between the path's lookup and its use.
void RunAt(std::string_view point, std::string_view machinePath, std::function<void()> action);
// Removes every injected fault and every action not yet run.
void Reset();

// Asked by each platform call on entry; sets the last error when it says to fail.
bool ShouldFail(std::string_view call, const char* machinePath = nullptr);
// The same for a call on two paths (CopyFileA: source and destination); counts as one call.
bool ShouldFail(std::string_view call, const char* machinePath, const char* otherPath);

// Points inside a call, for failures half-way through (asked like a call of that name):
//   "CopyFileA.data"  before each chunk of a copy's data is written to the temporary file.
// Points where only actions run (RunAt):
//   "Resolved"        a machine path has been looked up on its drive, before any use of it.
//   "NamesRead"       a folder's names have been read for the folder index, before they are
//                     kept; asked with the folder's host path, not a machine path.
void Reached(std::string_view point, std::string_view machinePath);

}  // namespace pg::faults

namespace pg::fonts {

// Whether the font file at the machine path is in the system's font table.
bool IsLoaded(std::string_view machinePath);

}  // namespace pg::fonts
