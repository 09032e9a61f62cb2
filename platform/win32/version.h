// VERSION: file-version resources.
#pragma once

#include "platform/win32/types.h"

struct VS_FIXEDFILEINFO {
    DWORD dwSignature;  // 0xFEEF04BD
    DWORD dwStrucVersion;
    // Major version in the high word, minor in the low: 4.10 is 0x0004000A. Compare MS first, then
    // LS.
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};
// Thirteen DWORDs of 4 bytes with no padding; a changed or added field that alters the size stops
// the build.
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

extern "C" {

// Call order: get the size, fill a buffer of that size, then query it. VerQueryValueA returns a
// pointer into that buffer, so keep the buffer while using the result.
DWORD GetFileVersionInfoSizeA(LPCSTR fileName, LPDWORD handle);
BOOL GetFileVersionInfoA(LPCSTR fileName, DWORD handle, DWORD length, LPVOID data);
BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, UINT* length);

}  // extern "C"
