// The change journal: what an install run created, newest first, and its undo.
#pragma once

#include <cstdint>

inline constexpr std::int32_t JOURNAL_END = 0;
inline constexpr std::int32_t JOURNAL_FILE = 1;
inline constexpr std::int32_t JOURNAL_DIRECTORY = 2;
inline constexpr std::int32_t JOURNAL_FONT = 3;
inline constexpr std::int32_t JOURNAL_DLL = 4;

struct JournalEntry {
    std::int32_t kind;
    char* path = nullptr;          // the entry's own copy of the path; null in the sentinel
    JournalEntry* next = nullptr;  // the entry recorded before this one
};

// A new entry on top of head, with its own copy of the path (the path's length plus one
// bytes), or null when head is null. Each entry it takes is also noted in the run's recovery
// record, g_recoveryRecord (recovery_record.h), when one is open: the journal lives in memory,
// and the note is what lists the change for a run that is killed before its end.
JournalEntry* JournalPush(JournalEntry* head, int kind, const char* path);
// Frees the entry and its path copy; returns its next.
JournalEntry* JournalPop(JournalEntry* entry);
int RollbackJournal(JournalEntry** head);
// Undoes one entry of the given kind, as a rollback does (read-only cleared, a folder removed
// only when empty): the undo operation's result, 1 done or 0 not, and -1 for a kind that
// names nothing to undo.
int UndoJournalEntry(int kind, const char* path);

// Journals a path: when journal is not null, its head becomes JournalPush(head, kind, path).
void JournalRecord(JournalEntry** journal, int kind, const char* path);
// Frees every entry above the bottom without undoing it; the head is left at the bottom.
void JournalRelease(JournalEntry** head);

int DeleteFileForce(const char* path, int clearReadOnly);
int RemoveDirectoryForce(const char* path, int clearReadOnly);
int RemoveFont(const char* path);
int UninstallDll(const char* path);
int UnregisterDll(const char* path);
