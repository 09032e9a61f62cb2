// Undoing one recorded change: forced removal of a file or directory, of a font, of a DLL.
#include "engine/dll_server.h"
#include "journal/journal.h"
#include "platform/win32.h"

namespace {

enum class ReadOnlyBit { Missing, Failed, Cleared, LeftAsItWas };

// The step the forced removals share after a first attempt failed: probe the path and clear
// its read-only bit when it carries one and clearing is asked for. The probe is closed on
// every way out, after the attribute change.
ReadOnlyBit ClearReadOnlyBit(const char* path, int clearReadOnly) {
    WIN32_FIND_DATAA found;
    HANDLE probe = FindFirstFileA(path, &found);
    if (probe == INVALID_HANDLE_VALUE) return ReadOnlyBit::Missing;
    ReadOnlyBit outcome = ReadOnlyBit::LeftAsItWas;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 && clearReadOnly != 0) {
        outcome = SetFileAttributesA(path, found.dwFileAttributes - FILE_ATTRIBUTE_READONLY)
                      ? ReadOnlyBit::Cleared
                      : ReadOnlyBit::Failed;
    }
    FindClose(probe);
    return outcome;
}

}  // namespace

int DeleteFileForce(const char* path, int clearReadOnly) {
    if (path == nullptr) return 0;
    if (DeleteFileA(path)) return 1;
    // Not read-only, yet not deletable (in use, write-protected): no second attempt.
    if (ClearReadOnlyBit(path, clearReadOnly) != ReadOnlyBit::Cleared) return 0;
    return DeleteFileA(path) ? 1 : 0;
}

int RemoveDirectoryForce(const char* path, int clearReadOnly) {
    if (path == nullptr) return 0;
    if (RemoveDirectoryA(path)) return 1;
    // Unlike the file variant, the directory is always tried a second time.
    ReadOnlyBit bit = ClearReadOnlyBit(path, clearReadOnly);
    if (bit == ReadOnlyBit::Missing || bit == ReadOnlyBit::Failed) return 0;
    return RemoveDirectoryA(path) ? 1 : 0;
}

int RemoveFont(const char* path) {
    if (path == nullptr) return 0;
    BOOL removedFromTable = RemoveFontResourceA(path);
    int deleted = DeleteFileForce(path, 1);
    // The notice goes out whatever happened: other programs re-read the font table.
    SendMessageA(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);
    return (removedFromTable != 0 && deleted != 0) ? 1 : 0;
}

int UninstallDll(const char* path) {
    int unregistered = UnregisterDll(path);
    int deleted = DeleteFileForce(path, 1);  // tried even when unregistration failed
    return (unregistered != 0 && deleted != 0) ? 1 : 0;
}

int UnregisterDll(const char* path) {
    return CallDllServer(path, "DllUnregisterServer");
}
