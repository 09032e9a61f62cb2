// The change journal: a chain of created things, newest first, on top of the run's sentinel.
#include "journal/journal.h"

#include "journal/recovery_record.h"

#include <cstdlib>
#include <cstring>

JournalEntry* JournalPush(JournalEntry* head, int kind, const char* path) {
    if (head == nullptr) return nullptr;  // nothing is being recorded
    // Refusing an entry without a path keeps every undo and the uninstall file from ever
    // meeting one; out of memory likewise leaves the chain as it was, intact down to the
    // sentinel (the change then simply goes unrecorded).
    if (path == nullptr) return head;
    const std::size_t size = std::strlen(path) + 1;
    auto* entry = static_cast<JournalEntry*>(std::malloc(sizeof(JournalEntry)));
    if (entry == nullptr) return head;
    entry->path = static_cast<char*>(std::malloc(size));
    if (entry->path == nullptr) {
        std::free(entry);
        return head;
    }
    std::memcpy(entry->path, path, size);
    entry->kind = kind;
    entry->next = head;
    NoteInRecoveryRecord(&g_recoveryRecord, kind, path);
    return entry;
}

JournalEntry* JournalPop(JournalEntry* entry) {
    if (entry == nullptr) return nullptr;
    JournalEntry* next = entry->next;
    std::free(entry->path);
    std::free(entry);
    return next;
}

void JournalRecord(JournalEntry** journal, int kind, const char* path) {
    if (journal == nullptr) return;
    *journal = JournalPush(*journal, kind, path);
}

void JournalRelease(JournalEntry** head) {
    while (*head != nullptr && (*head)->kind != JOURNAL_END) *head = JournalPop(*head);
}

int UndoJournalEntry(int kind, const char* path) {
    switch (kind) {
        case JOURNAL_FILE:
            return DeleteFileForce(path, 1);
        case JOURNAL_DIRECTORY:
            return RemoveDirectoryForce(path, 1);
        case JOURNAL_FONT:
            return RemoveFont(path);
        case JOURNAL_DLL:
            return UninstallDll(path);
        default:  // unknown kinds name nothing to undo
            return -1;
    }
}

int RollbackJournal(JournalEntry** head) {
    if (head == nullptr || *head == nullptr) return 0;
    // A chain always ends in a sentinel; the null test only keeps a broken one from being
    // followed off its end.
    while (*head != nullptr && (*head)->kind != JOURNAL_END) {
        UndoJournalEntry((*head)->kind, (*head)->path);
        *head = JournalPop(*head);
    }
    return 1;
}
