// Start-menu shortcuts: the program group under the Programs folder and one link file in it.
#include "system/shortcuts.h"

#include "engine/globals.h"
#include "engine/paths.h"
#include "engine/placement.h"
#include "platform/win32.h"
#include "system/shell_folders.h"

int CreateStartMenuShortcut(const char* targetDir, const char* fileName, const char* folderName,
                            const char* displayName, JournalEntry** journal) {
    char group[kPathSize] = {};
    DWORD size = sizeof(group);
    int found = g_isNT != 0 ? QueryCommonShellFolder("Common Programs", group, &size)
                            : QueryUserShellFolder("Programs", group, &size);
    if (found == 0) return 0;
    if (!JoinPath(group, {group, folderName})) return 0;

    // Every path is composed before anything is created, so an overlong name leaves no
    // empty program group behind.
    char target[kPathSize];
    char link[kPathSize];
    if (!JoinFolderAndName(target, targetDir, fileName)) return 0;
    if (!JoinPath(link, {group, "\\", displayName, ".lnk"})) return 0;

    if (CreateDirectoryChain(group, nullptr, journal) == PLACE_FAILED) return 0;
    if (CreateShellLink(target, link) == 0) return 0;
    JournalRecord(journal, JOURNAL_FILE, link);
    return 1;
}

int CreateShellLink(const char* targetPath, const char* linkPath) {
    HRESULT initialised = CoInitialize(nullptr);

    void* object = nullptr;
    HRESULT outcome =
        CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, &object);
    if (SUCCEEDED(outcome)) {
        auto* shellLink = static_cast<IShellLinkA*>(object);
        shellLink->SetPath(targetPath);

        void* persistObject = nullptr;
        outcome = shellLink->QueryInterface(IID_IPersistFile, &persistObject);

        // Zeroed first: a failed conversion then hands Save an empty name, which it refuses.
        WCHAR widePath[kPathSize] = {};
        MultiByteToWideChar(CP_ACP, 0, linkPath, -1, widePath, kPathSize);

        if (SUCCEEDED(outcome)) {
            auto* persistFile = static_cast<IPersistFile*>(persistObject);
            outcome = persistFile->Save(widePath, TRUE);
            persistFile->Release();
        }
        shellLink->Release();
    }

    if (SUCCEEDED(initialised)) CoUninitialize();
    return SUCCEEDED(outcome) ? 1 : 0;
}
