// Every name the fault seam answers to: the platform calls that ask it, and the points inside
// a call that are asked like a call. A test that sets a fault on any other name would wait
// for a failure that never comes, so the seam refuses such a name instead.
#pragma once

#include <algorithm>
#include <iterator>
#include <string_view>

namespace pg::faults {

inline constexpr std::string_view kFaultNames[] = {
    // Files and folders.
    "CloseHandle",
    "CopyFileA",
    "CopyFileA.data",  // before each chunk of a copy's data is written
    "Resolved",        // a path looked up, before its use (actions only: it never fails)
    "NamesRead",       // a folder's names read for the index, before they are kept (actions)
    "CreateDirectoryA",
    "CreateFileA",
    "DeleteFileA",
    "FindClose",
    "FindFirstFileA",
    "GetCurrentDirectoryA",
    "GetFileAttributesA",
    "GetFileInformationByHandle",
    "GetFileSize",
    "ReadFile",
    "RemoveDirectoryA",
    "SetCurrentDirectoryA",
    "SetEndOfFile",
    "SetFileAttributesA",
    "SetFilePointer",
    "WriteFile",
    // Kernel objects.
    "CreateMutexA",
    // Modules, fonts and system facts.
    "AddFontResourceA",
    "FreeLibrary",
    "GetModuleFileNameA",
    "GetProcAddress",
    "GetSystemDirectoryA",
    "GetVersionExA",
    "GetWindowsDirectoryA",
    "LoadLibraryA",
    "RemoveFontResourceA",
    // Registry.
    "RegCreateKeyExA",
    "RegDeleteKeyA",
    "RegDeleteValueA",
    "RegOpenKeyExA",
    "RegQueryValueExA",
    "RegSetKeyValueA",
    "RegSetValueExA",
    // Shell and COM.
    "CoCreateInstance",
    "CoInitialize",
    "IPersistFile::Save",
    "QueryInterface",
    "ShellExecuteA",
};

constexpr bool IsFaultName(std::string_view name) {
    return std::find(std::begin(kFaultNames), std::end(kFaultNames), name) != std::end(kFaultNames);
}

}  // namespace pg::faults
