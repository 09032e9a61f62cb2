// The end of the install run: the failure questions, then the rollback or the commit.
#include "engine/font_registry.h"
#include "engine/globals.h"
#include "engine/install_run.h"
#include "journal/journal.h"
#include "journal/recovery_record.h"
#include "journal/uninstall_file.h"
#include "platform/win32.h"
#include "system/install_settings.h"
#include "system/shortcuts.h"
#include "wizard/feedback.h"

namespace {

const char kProgramGroup[] = "\\Pelm PageGlow";

// A nonzero failed means the question is asked; RunInstall passes 0 or 1, however many records
// failed.
struct FailureQuestion {
    int failed;
    const char* text;
};

struct Shortcut {
    const char* status;
    const char* fileName;
    const char* displayName;
};

const Shortcut kShortcuts[] = {
    {"Pageglow", "PageGlow.exe", "PageGlow"},
    {"Uninstaller", "UnInstall.exe", "PageGlow UnInstall"},
    {"Readme", "Readme.txt", "Readme File"},
};

}  // namespace

// Returns 1 whatever ShellExecuteA reports, so a window that fails to open never affects the
// install. SW_SHOWMINNOACTIVE keeps the wizard in front.
int OpenFontsFolder(const char* folder) {
    ShellExecuteA(nullptr, "explore", folder, nullptr, folder, SW_SHOWMINNOACTIVE);
    return 1;
}

// Returns 0 only when the user answers No to a failure question, even if the rollback then fails.
// A missing uninstall file still gives 1, because the changes are kept.
int CompleteInstall(HWND page, const char* targetDir, const char* fontsDir, JournalEntry** head,
                    int filesFailed, int dllsFailed, int fontsFailed) {
    HWND action = GetActionLine(page);
    HWND status = GetStatusLine(page);

    SetLineText(" ", status);

    const FailureQuestion questions[] = {
        {filesFailed,
         "One or more files failed to be copied,\nThe program may not run without these "
         "files,\ndo you want to continue with install?"},
        {dllsFailed,
         "One or more DLL's failed to be installed properly.\nThe program will probably not be "
         "able to function without these files, \ndo you want to continue with install?"},
        {fontsFailed,
         "One or more fonts failed to be installed properly.\nThe program will probably still be "
         "able to function,\ndo you want to continue with install?"},
    };
    // Asked in table order, and the first No undoes the whole run. With filesFailed 1, dllsFailed
    // 0 and fontsFailed 1, two boxes can appear, and No to the second also rolls back the files
    // accepted in the first. Only IDNO stops the run: a box that cannot be shown returns 0 and
    // counts as consent.
    for (const FailureQuestion& question : questions) {
        if (question.failed == 0) continue;
        if (MessageBoxA(page, question.text, "Warning", MB_YESNO) != IDNO) continue;
        SetLineText("Undoing changes", action);
        if (RollbackJournal(head) == 0) SetLineText("Couldn't undo changes", action);
        return 0;
    }

    SetLineText(" ", action);
    SetLineText(" ", status);

    SetLineText("Adding fonts to registry", status);
    // Must stay after the last question: AnnounceFonts takes no journal, so a rollback could not
    // withdraw its registry values.
    AnnounceFonts(fontsDir, g_isNT);
    OpenFontsFolder(fontsDir);

    SetLineText("Adding shortcut", action);
    // Runs before the uninstall file is written from the same head. Shortcuts use g_targetDir
    // rather than targetDir, so both must name the same folder.
    for (const Shortcut& shortcut : kShortcuts) {
        SetLineText(shortcut.status, status);
        CreateStartMenuShortcut(g_targetDir, shortcut.fileName, kProgramGroup, shortcut.displayName,
                                head);
    }

    SetLineText(" ", action);
    SetLineText(" ", status);

    SetLineText("Creating uninstall file", action);
    if (WriteUninstallFile(targetDir, head) == 0) {
        MarkRecoveryRecordCommitted(&g_recoveryRecord);  // before the box, which may wait long
        MessageBoxA(page,
                    "Couldn't create uninstall file, you will have to uninstall program by hand.",
                    "Warning", MB_OK);
        // The changes stand; their record in memory goes. The one on disk stays, marked above
        // as a finished run's, for the next setup to write into the uninstall file.
        JournalRelease(head);
    }

    SetLineText(" ", action);
    SetLineText(" ", status);

    // Reached only when the changes stand, so a rolled-back run leaves the saved folder as it was.
    SaveInstallDir(g_targetDir);
    return 1;
}
