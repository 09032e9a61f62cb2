// MultiByteToWideChar for the ANSI code page (Windows-1252), with the usual buffer rules.
#include <cstring>

#include "platform/shell/codepage.h"
#include "platform/win32.h"

namespace {

constexpr UINT kCodePage1252 = 1252;
// MB_PRECOMPOSED, MB_COMPOSITE, MB_USEGLYPHCHARS, MB_ERR_INVALID_CHARS: all without effect
// for a single-byte code page in which every byte is defined.
constexpr DWORD kKnownFlags = 0x1 | 0x2 | 0x4 | 0x8;
constexpr DWORD kErrorInvalidFlags = 1004;

}  // namespace

extern "C" int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByteStr, int multiByte,
                                   LPWSTR wideCharStr, int wideChar) {
    if (codePage != CP_ACP && codePage != kCodePage1252) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if ((flags & ~kKnownFlags) != 0) {
        SetLastError(kErrorInvalidFlags);
        return 0;
    }
    if (multiByteStr == nullptr || multiByte == 0 || multiByte < -1 || wideChar < 0 ||
        (wideChar > 0 && wideCharStr == nullptr) ||
        static_cast<const void*>(multiByteStr) == static_cast<const void*>(wideCharStr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }

    // -1: the text up to and including its terminating zero.
    std::size_t length =
        multiByte == -1 ? std::strlen(multiByteStr) + 1 : static_cast<std::size_t>(multiByte);
    if (length > static_cast<std::size_t>(INT32_MAX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int needed = static_cast<int>(length);  // one UTF-16 unit per byte
    if (wideChar == 0) return needed;       // a size query
    if (needed > wideChar) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    for (std::size_t k = 0; k < length; ++k)
        wideCharStr[k] = pg::shell::AnsiToUnicode(static_cast<unsigned char>(multiByteStr[k]));
    return needed;
}
