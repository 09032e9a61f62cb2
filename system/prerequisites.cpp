/*
 * Decides whether setup may go on, by testing in turn the Windows version, the version of
 * OLEAUT32.DLL and the presence of MSVCRT40.DLL. The first test that fails shows its own message
 * box and ends the check with 0; the result is 1 only when all of them pass. The NT flag is
 * written once the Windows tests have passed, so it is set even if a DLL test then fails.
 */
#include "system/prerequisites.h"

#include <cstdlib>
#include <cstring>

#ifndef PGSETUP_AXDIST_URL
#define PGSETUP_AXDIST_URL "http://www.pelm.example/download/axdist.html"
#endif
#ifndef PGSETUP_DOWNLOAD_URL
// Both addresses are joined to the message text as adjacent literals, so a build that overrides
// one must define it as a quoted string.
#define PGSETUP_DOWNLOAD_URL "http://www.pelm.example/download/"
#endif

namespace {

const char kCaptionError[] = "Error";
const char kTextVersionUnknown[] =
    "Pelm Pageglow could not read the version of Windows on this machine. Install terminating.";
const char kTextTooOld[] =
    "Pelm Pageglow will only run on a machine with Windows95, Windows98 or\n"
    "Windows NT version 4 and above. Install terminating.";
const char kTextWin32s[] =
    "Pelm Pageglow will not run on a machine using windows 3.x. Install terminating.";
const char kCaptionOldFile[] = "Older File Detected";
const char kTextOldOleaut[] =
    "The installer has detected that this computer has an older version of the file "
    "OLEAUT32.DLL. Pelm Pageglow requires a newer version of this file to be able to run. "
    "Please go to our download page at '" PGSETUP_AXDIST_URL
    "' and download AXDIST.EXE. This program will install a number of files which will remedy "
    "the problem.";
const char kCaptionWarning[] = "Warning";
const char kTextNoMsvcrt[] =
    "The installer has detected that this computer does not have MSVCRT40.DLL on your system. "
    "Pelm Pageglow requires this file to be able to run. Please go to our download page at "
    "'" PGSETUP_DOWNLOAD_URL "' and retrieve this file";

const char kOleautName[] = "oleaut32.dll";
const char kOleautSuffix[] = "\\oleaut32.dll";
const UINT kPathSize = 100;  // of the 101-character buffer

// True when the OLEAUT32.DLL at 'path' reports a version that is too old. A file that is
// missing or whose version cannot be read passes.
bool OleautTooOld(const char* path) {
    DWORD handle = 0;
    DWORD blockSize = GetFileVersionInfoSizeA(path, &handle);
    if (blockSize == 0) return false;
    void* block = std::malloc(blockSize);
    if (block == nullptr) return false;
    bool tooOld = false;
    VS_FIXEDFILEINFO* info = nullptr;
    UINT infoSize = 0;
    // The "\\" query yields the fixed version block; info then points into block, so it must be
    // read before the free below.
    if (GetFileVersionInfoA(path, handle, blockSize, block) &&
        VerQueryValueA(block, "\\", reinterpret_cast<LPVOID*>(&info), &infoSize) &&
        infoSize >= sizeof(VS_FIXEDFILEINFO)) {
        // The major number is in the high word and the minor in the low one: 0x0002000A is 2.10
        // and too old, 0x00020014 is 2.20 and passes.
        WORD major = HIWORD(info->dwFileVersionMS);
        WORD minor = LOWORD(info->dwFileVersionMS);
        tooOld = major <= 2 && minor < 20;
    }
    std::free(block);
    return tooOld;
}

}  // namespace

int CheckPrerequisites(HWND owner, std::int32_t* isNT) {
    OSVERSIONINFOA version;
    std::memset(&version, 0, sizeof version);
    // GetVersionExA fails unless the structure's size is filled in first.
    version.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
    if (!GetVersionExA(&version)) {
        MessageBoxA(owner, kTextVersionUnknown, kCaptionError, MB_OK);
        return 0;
    }
    // Windows 95, Windows 98 and NT 4 all report major version 4; NT 3.51 reports 3 and stops
    // here.
    if (version.dwMajorVersion < 4) {
        MessageBoxA(owner, kTextTooOld, kCaptionError, MB_OK);
        return 0;
    }
    if (version.dwPlatformId == VER_PLATFORM_WIN32s) {
        MessageBoxA(owner, kTextWin32s, kCaptionError, MB_OK);
        return 0;
    }
    *isNT = version.dwPlatformId == VER_PLATFORM_WIN32_NT ? 1 : 0;

    char path[101] = "oleaut32.dll";
    UINT length = GetSystemDirectoryA(path, kPathSize);
    // The suffix counts 14 bytes with its terminator, so a directory of up to 87 characters fits
    // the 101 bytes; "C:\WINDOWS\SYSTEM32" needs 19 + 14 = 33. When the buffer is too small the
    // call returns the size it needs, which this test turns away as well.
    if (length != 0 && length + sizeof kOleautSuffix <= sizeof path) {
        std::memcpy(path + length, kOleautSuffix, sizeof kOleautSuffix);
    } else {
        // No system directory, or one with no room for the name: the bare name is looked
        // up along the library search path, which holds the system directory.
        std::memcpy(path, kOleautName, sizeof kOleautName);
    }
    if (OleautTooOld(path)) {
        MessageBoxA(owner, kTextOldOleaut, kCaptionOldFile, MB_OK);
        return 0;
    }

    char* filePart = nullptr;
    // Only whether the file is found matters: path is reused as scratch space, and a result too
    // long for it still returns a nonzero length.
    if (SearchPathA(nullptr, "MSVCRT40", ".DLL", kPathSize, path, &filePart) != 0) return 1;
    MessageBoxA(owner, kTextNoMsvcrt, kCaptionWarning, MB_OK);
    return 0;
}
