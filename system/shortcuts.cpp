// Start-menu shortcuts: the program group under the Programs folder and one link file in it.
#include "system/shortcuts.h"

#include <cstring>

#include "engine/globals.h"
#include "engine/placement.h"
#include "platform/win32.h"
#include "system/shell_folders.h"

namespace {

// Appends text to the zero-terminated path in buffer; false, with the path left as it was,
// when the result would not fit with its terminator.
bool AppendPath(char (&buffer)[kPathSize], const char* text) {
    std::size_t used = std::strlen(buffer);
    std::size_t length = std::strlen(text);
    if (used + length >= sizeof(buffer)) return false;
    std::memcpy(buffer + used, text, length + 1);
    return true;
}

}  // namespace

int CreateStartMenuShortcut(const char* targetDir, const char* fileName, const char* folderName,
                            const char* displayName, JournalEntry** journal) {
    char group[kPathSize] = {};
    DWORD size = sizeof(group);
    int found = g_isNT != 0 ? QueryCommonShellFolder("Common Programs", group, &size)
                            : QueryUserShellFolder("Programs", group, &size);
    if (found == 0) return 0;
    // A value that fills the whole buffer holds no terminator: not a usable folder.
    if (std::memchr(group, '\0', sizeof(group)) == nullptr) return 0;
    if (!AppendPath(group, folderName)) return 0;

    // Every path is composed before anything is created, so an overlong name leaves no
    // empty program group behind.
    char target[kPathSize] = "";
    char link[kPathSize] = "";
    if (!AppendPath(target, targetDir) || !AppendPath(target, "\\") ||
        !AppendPath(target, fileName))
        return 0;
    if (!AppendPath(link, group) || !AppendPath(link, "\\") || !AppendPath(link, displayName) ||
        !AppendPath(link, ".lnk"))
        return 0;

    if (CreateDirectoryChain(group, nullptr, journal) == 0) return 0;
    if (CreateShellLink(target, link) == 0) return 0;
    if (journal != nullptr) *journal = JournalPush(*journal, JOURNAL_FILE, link);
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
