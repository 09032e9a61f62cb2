// RunInstall: the start of the run and its walk over the manifest; CompleteInstall finishes it.
#include "engine/install_run.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "engine/globals.h"
#include "engine/manifest.h"
#include "engine/paths.h"
#include "engine/placement.h"
#include "journal/journal.h"
#include "journal/recovery_record.h"
#include "journal/uninstall_file.h"
#include "journal/uninstall_reader.h"
#include "system/shell_folders.h"
#include "wizard/feedback.h"
#include "wizard/resources.h"

namespace {

// True when folder, "\" and name fit into a path buffer: the join that the placement
// operations make from the folders built here.
bool FitsWithName(const char* folder, const char* name) {
    char joined[kPathSize];
    return JoinFolderAndName(joined, folder, name);
}

// A bounded copy of a fixed-width manifest field; false when the field has no terminator.
template <std::size_t N>
bool CopyField(char (&out)[N], const char (&field)[N]) {
    const void* end = std::memchr(field, 0, N);
    std::size_t length = end ? static_cast<std::size_t>(static_cast<const char*>(end) - field) : N;
    std::memcpy(out, field, length < N ? length : N - 1);
    out[length < N ? length : N - 1] = '\0';
    return length < N;
}

// The run's state for the walk.
struct Run {
    HWND page;
    HWND actionLine;
    HWND statusLine;
    const char* sourceDir;
    const char* targetDir;
    JournalEntry* head;
    char systemDir[kPathSize];
    char fontsDir[kPathSize];
    char destination[kPathSize];
    char sourceFolder[kPathSize];
    int filesFailed;
    int dllsFailed;
    int fontsFailed;
};

void Action(const Run& run, const char* text) {
    SetLineText(text, run.actionLine);
}
void Status(const Run& run, const char* text) {
    SetLineText(text, run.statusLine);
}

// The cancel path: undo every journaled change, newest first. The run's result is 0.
int UndoRun(Run& run) {
    Action(run, "Undoing changes");
    Status(run, " ");
    if (RollbackJournal(&run.head) == 0) Action(run, "Couldn't undo changes");
    return 0;
}

// An uninstall file or recovery record too large to read: one box, and the program ends with
// nothing changed.
int RefuseList(const Run& run, const char* path, std::uint64_t size) {
    const std::string text = TooLargeText(path, size) + ".\n\nSetup has changed nothing.";
    MessageBoxA(run.page, text.c_str(), "Error", MB_OK);
    return 0;
}

enum class Outcome { Next, Quit };

// The DLL step: copy and register, asking Retry / Ignore / Quit while the copy fails.
Outcome PlaceDll(Run& run, const char* name, bool fits, JournalEntry** recordJournal) {
    Action(run, "Adding DLL to current system");
    if (!fits) {
        // Refused before any copy: no question, since a retry cannot make the path shorter.
        Action(run, "Couldn't add DLL to current system");
        run.dllsFailed = 1;
        return Outcome::Next;
    }
    int result = 0;
    INT_PTR answer = 1;
    while (answer > 0) {
        result = InstallDll(name, run.sourceFolder, run.destination, recordJournal);
        if (result != PLACE_FAILED) break;
        Action(run, "Couldn't copy DLL");
        answer = DialogBoxParamA(g_hInstance, MAKEINTRESOURCEA(IDD_COPYERROR), run.page,
                                 CopyErrorDlgProc, 0);
    }
    // Quit, or a question that could not be shown (-1).
    if (answer < 0) return Outcome::Quit;
    if (result == PLACE_UNREGISTERED) {
        MessageBoxA(run.page, "DEBUG", name, MB_OK);
        Action(run, "Couldn't add DLL to current system");
        run.dllsFailed = 1;
    }
    return Outcome::Next;
}

// An ordinary file record: into the system folder under the run-time's rule, elsewhere under
// the overwrite policy.
int PlaceFile(Run& run, const char* name, std::uint32_t flags, JournalEntry** recordJournal) {
    if (flags & ENTRY_SYSTEM) {
        return CopySystemFile(name, run.sourceFolder, run.destination, recordJournal);
    }
    return CopyInstallFile(name, run.sourceFolder, run.destination, PLACE_OVERWRITE_READONLY,
                           PLACE_KEEP_NEWER, recordJournal, JOURNAL_FILE);
}

// One record that is not skipped. Returns Quit when the user chose Quit in the DLL question.
Outcome PlaceRecord(Run& run, const ManifestEntry& entry) {
    char name[kManifestNameSize];
    char dir[kManifestDirSize];
    // An unterminated field cannot be joined; it is refused like a path that does not fit.
    bool fits = CopyField(name, entry.name);
    fits = CopyField(dir, entry.dir) && fits;
    const std::uint32_t flags = entry.flags;

    Status(run, name);
    int recordFailed = 0;
    Action(run, "");
    JournalEntry* recordJournal = (flags & ENTRY_NOJOURNAL) ? nullptr : run.head;

    std::memset(run.destination, 0, sizeof run.destination);
    if (flags & ENTRY_SYSTEM) {
        Action(run, "Copying file to system directory");
        JoinPath(run.destination, {run.systemDir});
    } else if (flags & ENTRY_FONT) {
        Action(run, "Copying font to font directory");
        JoinPath(run.destination, {run.fontsDir});
    } else if (flags & ENTRY_DIRECTORY) {
        Action(run, "Creating directory");
        fits = JoinPath(run.destination, {run.targetDir, dir, "/", name}) && fits;
    } else {
        Action(run, "Copying File");
        fits = JoinPath(run.destination, {run.targetDir, dir}) && fits;
    }

    Outcome outcome = Outcome::Next;
    if (flags & ENTRY_DIRECTORY) {
        if (!fits ||
            CreateDirectoryChain(run.destination, nullptr, &recordJournal) == PLACE_FAILED) {
            Action(run, "Couldn't create directory");
            recordFailed = 1;
        }
    } else {
        fits = JoinPath(run.sourceFolder, {run.sourceDir, dir}) && fits;
        fits = fits && FitsWithName(run.sourceFolder, name) && FitsWithName(run.destination, name);
        if (flags & ENTRY_DLL) {
            outcome = PlaceDll(run, name, fits, &recordJournal);
        } else if (flags & ENTRY_FONT) {
            Action(run, "Adding font to current system");
            if (!fits || CopyFontFile(name, run.sourceFolder, run.destination, &recordJournal) ==
                             PLACE_FAILED) {
                Action(run, "Couldn't add font to current system");
                run.fontsFailed = 1;
            }
        } else if (!fits || PlaceFile(run, name, flags, &recordJournal) == PLACE_FAILED) {
            Action(run, "Couldn't copy file");
            // The runtime DLL alone (exactly ENTRY_SYSTEM) is shown but not counted.
            if (flags != ENTRY_SYSTEM) recordFailed = 1;
        }
    }

    // Taken also on Quit, so that the rollback sees whatever this record added.
    if (recordJournal != nullptr) run.head = recordJournal;
    if (recordFailed == 1) run.filesFailed = 1;
    return outcome;
}

}  // namespace

int RunInstall(HWND page, const char* sourceDir, const char* targetDir) {
    Run run{};
    run.page = page;
    run.statusLine = GetStatusLine(page);
    run.actionLine = GetActionLine(page);
    run.sourceDir = sourceDir;
    run.targetDir = targetDir;

    Action(run, "Beginning Install");

    JournalEntry sentinel{JOURNAL_END};
    run.head = &sentinel;

    Action(run, "Searching for system directory");
    UINT length = GetSystemDirectoryA(run.systemDir, kPathSize);
    if (length == 0 || length >= static_cast<UINT>(kPathSize)) {
        // Without a system directory the run has nowhere to put the DLLs; with the quit request
        // now pending on this thread its questions could not be answered either.
        FatalError(102);
        return 0;
    }
    Status(run, run.systemDir);

    Action(run, "Searching for font directory");
    if (GetFontsDir(run.fontsDir, kPathSize) == 0) {
        FatalError(103);
        return 0;
    }
    Status(run, run.fontsDir);

    run.filesFailed = 0;
    run.dllsFailed = 0;
    run.fontsFailed = 0;

    // Lists too large to be read back refuse the run before it changes anything.
    char list[kPathSize];
    std::uint64_t listSize = 0;
    if (UninstallFileTooLarge(targetDir, list, &listSize)) return RefuseList(run, list, listSize);

    // The record on disk of what the run creates, which JournalPush notes each entry in;
    // closed on every way out below.
    struct RecordScope {
        RecordScope(const char* target, JournalEntry** head) {
            opened = OpenRecoveryRecord(&g_recoveryRecord, target, head, &tooLarge);
        }
        ~RecordScope() { CloseRecoveryRecord(&g_recoveryRecord); }
        bool opened;
        std::uint64_t tooLarge = 0;
    } record(targetDir, &run.head);
    if (!record.opened) return RefuseList(run, g_recoveryRecord.path, record.tooLarge);

    for (std::int32_t k = 1; k <= g_manifestCount; ++k) {
        if (g_cancelRequested.load(std::memory_order_relaxed) != 0) return UndoRun(run);
        const ManifestEntry& entry = g_manifest[k - 1];
        if ((entry.flags & ENTRY_SKIP) == 0) {
            if (PlaceRecord(run, entry) == Outcome::Quit) return UndoRun(run);
        }
        g_progressPos.store(k, std::memory_order_relaxed);
        PaintProgressBar(page, nullptr, k, g_progressTotal);
    }

    return CompleteInstall(page, targetDir, run.fontsDir, &run.head, run.filesFailed,
                           run.dllsFailed, run.fontsFailed);
}
