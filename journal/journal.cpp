// The change journal: a chain of created things, newest first, on top of the run's sentinel.
#include "journal/journal.h"

#include "journal/journal_arena.h"
#include "journal/recovery_record.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

struct JournalFolder {
    std::size_t users;   // the entries whose path it starts
    std::size_t length;  // its bytes follow, in the same block
};

namespace {

const char* FolderText(const JournalFolder* folder) {
    return reinterpret_cast<const char*>(folder + 1);
}

const char* NameText(const JournalEntry* entry) {
    return reinterpret_cast<const char*>(entry + 1);
}

// The length of the path's folder, its last separator included; 0 when it has none.
std::size_t FolderLength(const char* path, std::size_t length) {
    for (std::size_t i = length; i > 0; --i) {
        if (path[i - 1] == '\\' || path[i - 1] == '/') return i;
    }
    return 0;
}

// The head's folder when the path starts with exactly that folder, else a new one; null when
// the path has no folder or there is no memory for one (then the name holds the whole path).
JournalFolder* FolderFor(const JournalEntry* head, const char* path, std::size_t folderLength) {
    if (folderLength == 0) return nullptr;
    if (JournalFolder* shared = head->folder;
        shared != nullptr && shared->length == folderLength &&
        std::memcmp(FolderText(shared), path, folderLength) == 0) {
        ++shared->users;
        return shared;
    }
    auto* folder = static_cast<JournalFolder*>(std::malloc(sizeof(JournalFolder) + folderLength));
    if (folder == nullptr) return nullptr;
    folder->users = 1;
    folder->length = folderLength;
    std::memcpy(folder + 1, path, folderLength);
    return folder;
}

void Unshare(JournalFolder* folder) {
    if (folder != nullptr && --folder->users == 0) std::free(folder);
}

}  // namespace

std::string_view JournalEntryFolder(const JournalEntry* entry) {
    // Never a null pointer, even when empty: the pieces are copied with memcpy.
    if (entry == nullptr || entry->folder == nullptr) return {"", 0};
    return {FolderText(entry->folder), entry->folder->length};
}

std::string_view JournalEntryName(const JournalEntry* entry) {
    if (entry == nullptr || entry->kind == JOURNAL_END) return {"", 0};
    return {NameText(entry), entry->nameLength};
}

const char* JournalEntryPath(const JournalEntry* entry, std::string* path) {
    path->assign(JournalEntryFolder(entry));
    path->append(JournalEntryName(entry));
    return path->c_str();
}

std::string JournalEntryPath(const JournalEntry* entry) {
    std::string path;
    JournalEntryPath(entry, &path);
    return path;
}

JournalEntry* JournalPush(JournalEntry* head, int kind, const char* path) {
    if (head == nullptr) return nullptr;  // nothing is being recorded
    // Refusing an entry without a path keeps every undo and the uninstall file from ever
    // meeting one; out of memory likewise leaves the chain as it was, intact down to the
    // sentinel (the change then simply goes unrecorded).
    if (path == nullptr) return head;
    const std::size_t length = std::strlen(path);
    if (length > UINT32_MAX) return head;
    JournalFolder* folder = FolderFor(head, path, FolderLength(path, length));
    const std::size_t folderLength = folder != nullptr ? folder->length : 0;
    const std::size_t nameLength = length - folderLength;
    // The name lives right behind its entry, in the same block: one block per entry.
    auto* entry =
        static_cast<JournalEntry*>(pg::journal::ArenaAllocate(sizeof(JournalEntry) + nameLength));
    if (entry == nullptr) {
        Unshare(folder);
        return head;
    }
    entry->kind = kind;
    entry->nameLength = static_cast<std::uint32_t>(nameLength);
    entry->folder = folder;
    entry->next = head;
    std::memcpy(entry + 1, path + folderLength, nameLength);
    return entry;
}

JournalEntry* JournalPop(JournalEntry* entry) {
    if (entry == nullptr) return nullptr;
    JournalEntry* next = entry->next;
    Unshare(entry->folder);
    pg::journal::ArenaFree(entry);  // its name with it
    return next;
}

void JournalRecord(JournalEntry** journal, int kind, const char* path) {
    if (journal == nullptr) return;
    JournalEntry* before = *journal;
    *journal = JournalPush(before, kind, path);
    // What the journal took is noted on disk too, for a run that does not live to its end.
    if (*journal != before) NoteInRecoveryRecord(kind, path);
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
    std::string path;
    while (*head != nullptr && (*head)->kind != JOURNAL_END) {
        UndoJournalEntry((*head)->kind, JournalEntryPath(*head, &path));
        *head = JournalPop(*head);
    }
    return 1;
}
