// The change journal: what an install run created, newest first, and its undo.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::int32_t JOURNAL_END = 0;
inline constexpr std::int32_t JOURNAL_FILE = 1;
inline constexpr std::int32_t JOURNAL_DIRECTORY = 2;
inline constexpr std::int32_t JOURNAL_FONT = 3;
inline constexpr std::int32_t JOURNAL_DLL = 4;

// The folder that starts the paths of entries recorded one after another in it, held once for
// them all: a run records thousands of files per folder, and a copy of the folder with each
// of them would be most of the memory that a large install takes.
struct JournalFolder;

struct JournalEntry {
    std::int32_t kind;
    std::uint32_t nameLength = 0;     // the bytes of the path after its folder
    JournalFolder* folder = nullptr;  // the path's folder, shared; null: the name is the path
    JournalEntry* next = nullptr;     // the entry recorded before this one
    // The name's bytes follow the entry, in the same block.
};

// The entry's full path (its own copy, whatever the caller's buffer held when it was pushed),
// or "" for the sentinel. The second form fills *path and returns its text, so that a walk
// can reuse one string's room.
std::string JournalEntryPath(const JournalEntry* entry);
const char* JournalEntryPath(const JournalEntry* entry, std::string* path);
// The two parts of the path, as stored: JournalEntryPath is the one followed by the other.
std::string_view JournalEntryFolder(const JournalEntry* entry);
std::string_view JournalEntryName(const JournalEntry* entry);

JournalEntry* JournalPush(JournalEntry* head, int kind, const char* path);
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
