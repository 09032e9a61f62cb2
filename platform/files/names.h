// Names as Windows has them: which characters a name may hold, what it sheds at its end, the
// device names, code page 1252 on the machine and UTF-8 on the host, and the key names are
// matched by ignoring case.
#pragma once

#include <string>
#include <string_view>

#include "platform/win32/types.h"

namespace pg::machine::names {

// ERROR_INVALID_NAME for a component holding < > : " | ? * or a control character; 0 otherwise.
DWORD CheckComponent(std::string_view component);

// The component as Windows opens it: trailing dots and blanks dropped.
std::string_view Trimmed(std::string_view component);

// CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9 in any case, with or without an extension.
bool IsDeviceName(std::string_view component);
// The error of a call on a device: the console gives ERROR_INVALID_HANDLE (the machine has none
// attached), every other device ERROR_ACCESS_DENIED; no device of the host is ever opened.
DWORD DeviceError(std::string_view component);
// The device a machine path ends in, as spelt without its extension, dots and blanks ("Aux"
// for "C:\x\Aux.txt"); "" when its last name is no device. Probes answer for it by name.
std::string_view DeviceNameOf(std::string_view machinePath);

// Code page 1252 text to UTF-8, and back ('?' for a character 1252 has not, or a broken
// UTF-8 sequence).
std::string AnsiToHost(std::string_view ansi);
std::string HostToAnsi(std::string_view host);

// The key of a host name for matching ignoring case, as Windows folds the letters of code
// page 1252.
std::string Folded(std::string_view hostName);

bool IsAscii(std::string_view text);

}  // namespace pg::machine::names
