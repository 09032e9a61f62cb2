// Basic types, structures and constants of the platform interface.
// Our own minimal definitions: only what the installer uses.
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using BOOL = int;
using UINT = unsigned int;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
using HRESULT = std::int32_t;
using COLORREF = DWORD;
using WCHAR = char16_t;
using CHAR = char;
using LPSTR = char*;
using LPCSTR = const char*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPVOID = void*;
using LPCVOID = const void*;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;
using REGSAM = DWORD;

// Calling conventions. 32-bit Windows calls the procedures it is handed (dialog, thread, hook
// procedures, WinMain, a DLL's exports) as __stdcall, and a procedure declared without it is of
// another type there and fails to compile. GCC ignores __stdcall on x86-64, so there it is the
// Microsoft convention that tells the types apart: a procedure declared wrongly fails to compile
// here too. The system's own calls keep the host's convention (the stand-in defines them, and a
// DLL loaded into the process calls them with the same declarations).
#if defined(__x86_64__)
#define PG_SYSTEM_CALLS_PROCEDURE __attribute__((ms_abi))
#else
#define PG_SYSTEM_CALLS_PROCEDURE
#endif
#define WINAPI PG_SYSTEM_CALLS_PROCEDURE
#define CALLBACK PG_SYSTEM_CALLS_PROCEDURE

// Handles are opaque pointers; each family is a distinct type.
#define PG_DECLARE_HANDLE(name) \
    struct name##__;            \
    using name = name##__*
PG_DECLARE_HANDLE(HWND);
PG_DECLARE_HANDLE(HINSTANCE);
PG_DECLARE_HANDLE(HKEY);
PG_DECLARE_HANDLE(HDC);
PG_DECLARE_HANDLE(HGDIOBJ_);
PG_DECLARE_HANDLE(HBRUSH);
PG_DECLARE_HANDLE(HPEN);
PG_DECLARE_HANDLE(HFONT);
#undef PG_DECLARE_HANDLE
using HANDLE = void*;
using HGDIOBJ = void*;
using HMODULE = HINSTANCE;
using FARPROC = LONG_PTR(WINAPI*)();

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;
// A macro, because reinterpret_cast is not allowed in a constant expression. The value has all
// bits set, so a test against nullptr does not catch it.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)))
// The count includes the terminating null, which leaves 259 characters for the path.
inline constexpr DWORD MAX_PATH = 260;

// Keeps bits 0 to 15: 0x03000001 gives 0x0001.
inline constexpr WORD LOWORD(UINT_PTR v) {
    return static_cast<WORD>(v & 0xFFFF);
}
// Keeps bits 16 to 31: 0x03000001 gives 0x0300. On a 64-bit build the mask drops everything above
// bit 31.
inline constexpr WORD HIWORD(UINT_PTR v) {
    return static_cast<WORD>((v >> 16) & 0xFFFF);
}
// MAKEWPARAM(1, 0x0300) gives 0x03000001, which LOWORD and HIWORD take apart again. The high word
// is widened before the shift; as a plain int, a value of 0x8000 or more would reach the sign bit.
inline constexpr WPARAM MAKEWPARAM(WORD lo, WORD hi) {
    return static_cast<WPARAM>(lo) | (static_cast<WPARAM>(hi) << 16);
}
// An integer resource id passed where a name is expected.
inline LPCSTR MAKEINTRESOURCEA(WORD id) {
    // The pointer's value is the id itself (101 becomes address 0x65), so it must never be read as
    // a string.
    return reinterpret_cast<LPCSTR>(static_cast<UINT_PTR>(id));
}
// Every WORD id shifts down to zero, so this recognises what MAKEINTRESOURCEA makes. A null
// pointer also counts, as id 0.
inline bool IS_INTRESOURCE(LPCSTR name) {
    return (reinterpret_cast<UINT_PTR>(name) >> 16) == 0;
}

// Tests only the sign, so S_FALSE (1) succeeds just as S_OK does; compare with S_OK where the two
// must be told apart.
inline constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
inline constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
// The literal does not fit a signed 32-bit value; the cast keeps its bits and makes it negative,
// which is what FAILED tests.
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
// The low word carries a system error code: 0x57 is 87, ERROR_INVALID_PARAMETER.
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
inline constexpr HRESULT STG_E_ACCESSDENIED = static_cast<HRESULT>(0x80030005u);
inline constexpr HRESULT STG_E_WRITEFAULT = static_cast<HRESULT>(0x8003001Du);

// Error codes (GetLastError, registry results).
inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_PATH_NOT_FOUND = 3;
inline constexpr LONG ERROR_ACCESS_DENIED = 5;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr LONG ERROR_WRITE_PROTECT = 19;
inline constexpr LONG ERROR_WRITE_FAULT = 29;
inline constexpr LONG ERROR_SHARING_VIOLATION = 32;
inline constexpr LONG ERROR_FILE_EXISTS = 80;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_DISK_FULL = 112;
inline constexpr LONG ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr LONG ERROR_INVALID_NAME = 123;
inline constexpr LONG ERROR_MOD_NOT_FOUND = 126;
inline constexpr LONG ERROR_PROC_NOT_FOUND = 127;
inline constexpr LONG ERROR_DIR_NOT_EMPTY = 145;
inline constexpr LONG ERROR_ALREADY_EXISTS = 183;
inline constexpr LONG ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr LONG ERROR_MORE_DATA = 234;
inline constexpr LONG ERROR_DIRECTORY = 267;
inline constexpr LONG ERROR_NO_MORE_ITEMS = 259;
inline constexpr LONG ERROR_INVALID_WINDOW_HANDLE = 1400;
inline constexpr LONG ERROR_RESOURCE_NAME_NOT_FOUND = 1814;
inline constexpr LONG ERROR_BADKEY = 1010;
inline constexpr LONG ERROR_CANTWRITE = 1013;

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// 100-nanosecond intervals since 1601-01-01 UTC.
struct FILETIME {
    // Halves of one 64-bit count: the high half decides a comparison and the low half only breaks
    // a tie.
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

// By Windows convention right and bottom lie just outside the area, so the width is right - left.
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
using LPRECT = RECT*;

struct POINT {
    LONG x;
    LONG y;
};
