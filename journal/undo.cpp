// Undoing one recorded change: forced removal of a file or directory, of a font, of a DLL.
#include "platform/win32.h"

#include "journal/journal.h"

int DeleteFileForce(const char* path, int clearReadOnly) {
    if (path == nullptr) return 0;
    if (DeleteFileA(path)) return 1;

    WIN32_FIND_DATAA found;
    HANDLE probe = FindFirstFileA(path, &found);
    if (probe == INVALID_HANDLE_VALUE) return 0;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 && clearReadOnly != 0) {
        if (!SetFileAttributesA(path, found.dwFileAttributes - FILE_ATTRIBUTE_READONLY)) {
            FindClose(probe);
            return 0;
        }
        FindClose(probe);
        return DeleteFileA(path) ? 1 : 0;
    }
    // Not read-only, yet not deletable (in use, write-protected): no second attempt.
    FindClose(probe);
    return 0;
}

int RemoveDirectoryForce(const char* path, int clearReadOnly) {
    if (path == nullptr) return 0;
    if (RemoveDirectoryA(path)) return 1;

    WIN32_FIND_DATAA found;
    HANDLE probe = FindFirstFileA(path, &found);
    if (probe == INVALID_HANDLE_VALUE) return 0;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 && clearReadOnly != 0) {
        if (!SetFileAttributesA(path, found.dwFileAttributes - FILE_ATTRIBUTE_READONLY)) {
            FindClose(probe);
            return 0;
        }
    }
    // Unlike the file variant, the directory is always tried a second time.
    FindClose(probe);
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
    if (path == nullptr) return 0;
    HMODULE library = LoadLibraryA(path);
    if (library == nullptr) return 0;
    FARPROC proc = GetProcAddress(library, "DllUnregisterServer");
    if (proc == nullptr) {
        FreeLibrary(library);
        return 0;
    }
    // The export's real type: no arguments, a 32-bit status.
    auto unregisterServer = reinterpret_cast<HRESULT (*)()>(reinterpret_cast<void (*)()>(proc));
    HRESULT status = unregisterServer();
    FreeLibrary(library);
    return status == S_OK ? 1 : 0;
}
