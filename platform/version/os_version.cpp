// GetVersionExA: the emulated Windows, Windows 98 unless PGSETUP_WINVER names another.
#include <strings.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/testing.h"
#include "platform/win32.h"

namespace {

struct EmulatedWindows {
    const char* name;
    // For win98, 0x040A07CE packs 4, 10 and 1998 into one build value; the NT rows hold a plain
    // build number.
    DWORD major, minor, build, platform;
};

// Windows 9x reports major and minor in the high word of the build number as well.
constexpr EmulatedWindows kWindows[] = {
    {"win32s", 3, 10, 0, VER_PLATFORM_WIN32s},
    {"nt351", 3, 51, 1057, VER_PLATFORM_WIN32_NT},
    {"win95", 4, 0, 0x040003B6u, VER_PLATFORM_WIN32_WINDOWS},
    {"win98", 4, 10, 0x040A07CEu, VER_PLATFORM_WIN32_WINDOWS},
    {"nt4", 4, 0, 1381, VER_PLATFORM_WIN32_NT},
    {"win2000", 5, 0, 2195, VER_PLATFORM_WIN32_NT},
};
// Tied to the win98 row by position, so a row added above it means changing this index.
constexpr const EmulatedWindows& kDefault = kWindows[3];

// The variable is read afresh on each call and matched without regard to case; unset, empty and
// unknown values give the default.
const EmulatedWindows& Emulated() {
    const char* chosen = std::getenv("PGSETUP_WINVER");
    if (chosen == nullptr || *chosen == '\0') return kDefault;
    for (const EmulatedWindows& w : kWindows)
        if (strcasecmp(w.name, chosen) == 0) return w;
    static std::atomic<bool> warned{false};  // once per process is enough
    // exchange returns the old value, so of several threads arriving together just one prints.
    if (!warned.exchange(true)) {
        std::fprintf(stderr,
                     "pgsetup: PGSETUP_WINVER=%s is not one of win32s, nt351, win95, win98, "
                     "nt4, win2000; emulating win98\n",
                     chosen);
    }
    return kDefault;
}

}  // namespace

extern "C" BOOL GetVersionExA(LPOSVERSIONINFOA info) {
    // The caller must fill in the size first, and only an exact match passes: a larger structure
    // is refused too.
    if (info == nullptr || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    // A forced failure leaves the structure as it was.
    if (pg::faults::ShouldFail("GetVersionExA")) return FALSE;
    const EmulatedWindows& w = Emulated();
    info->dwMajorVersion = w.major;
    info->dwMinorVersion = w.minor;
    info->dwBuildNumber = w.build;
    info->dwPlatformId = w.platform;
    std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
    return TRUE;
}
