#include "journal/recovery_record.h"

#include <charconv>
#include <cstring>
#include <string>

#include "engine/paths.h"
#include "journal/one_name.h"
#include "journal/uninstall_reader.h"
#include "platform/win32.h"

namespace {

void WriteAll(HANDLE file, const char* data, std::size_t length) {
    DWORD written = 0;
    WriteFile(file, data, static_cast<DWORD>(length), &written, nullptr);
}

// The whole content of the open record, from its start.
bool ReadAll(HANDLE file, std::string* text) {
    if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return false;
    char chunk[16384];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, chunk, sizeof chunk, &got, nullptr)) return false;
        if (got == 0) return true;
        text->append(chunk, got);
    }
}

// A line cut off by a killed writer is dropped, so that the next entry starts a line of its own.
void DropCutLine(HANDLE file, const std::string& text) {
    std::size_t keep = text.rfind('\n');
    keep = keep == std::string::npos ? 0 : keep + 1;
    if (keep == text.size()) return;
    if (SetFilePointer(file, static_cast<LONG>(keep), nullptr, FILE_BEGIN) !=
        INVALID_SET_FILE_POINTER)
        SetEndOfFile(file);
}

}  // namespace

RecoveryRecord g_recoveryRecord;

void OpenRecoveryRecord(RecoveryRecord* record, const char* targetDir, JournalEntry** head) {
    CloseRecoveryRecord(record);
    // Taken-in entries must be the oldest: only a journal that holds nothing yet takes them.
    if (head == nullptr || *head == nullptr || (*head)->kind != JOURNAL_END) return;
    if (!JoinFolderAndName(record->path, targetDir, kRecoveryRecordName)) return;
    // Not yet record->file: the entries taken in are pushed before the record counts as open,
    // so that they are not noted in it a second time.
    HANDLE file = CreateFileA(record->path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    const bool leftByAnother = GetLastError() == static_cast<DWORD>(ERROR_ALREADY_EXISTS);
    // A record with a second name is not ours to read or rewrite: the run goes without one.
    if (!HasOneName(file)) {
        CloseHandle(file);
        return;
    }

    std::string text;
    UninstallFileText left;
    if (leftByAnother && ReadAll(file, &text) &&
        ParseUninstallText(text, &left).status == UninstallRead::Read && !left.blocks.empty()) {
        // Oldest first in the file: pushed in that order, the first ends deepest.
        for (const auto& entry : left.blocks.front().entries)
            *head = JournalPush(*head, entry.kind, entry.path.c_str());
        DropCutLine(file, text);
    } else {
        // New, or not a record this program can read: started afresh.
        SetFilePointer(file, 0, nullptr, FILE_BEGIN);
        SetEndOfFile(file);
        const std::string header = std::string(kUninstallHeader) + "\r\n";
        WriteAll(file, header.data(), header.size());
    }
    SetFilePointer(file, 0, nullptr, FILE_END);
    record->file = file;
}

void NoteInRecoveryRecord(RecoveryRecord* record, int kind, const char* path) {
    if (record->file == INVALID_HANDLE_VALUE || path == nullptr) return;
    // One write per entry, whole: a kill cuts at most the line being written.
    char line[kPathSize + 16];
    auto [end, error] = std::to_chars(line, line + 12, kind);
    (void)error;  // 12 characters hold every int with its sign
    std::size_t length = static_cast<std::size_t>(end - line);
    std::size_t pathLength = std::strlen(path);
    if (pathLength > kPathSize) return;
    line[length++] = ' ';
    std::memcpy(line + length, path, pathLength);
    length += pathLength;
    line[length++] = '\r';
    line[length++] = '\n';
    WriteAll(record->file, line, length);
}

void CloseRecoveryRecord(RecoveryRecord* record) {
    if (record->file == INVALID_HANDLE_VALUE) return;
    CloseHandle(record->file);
    record->file = INVALID_HANDLE_VALUE;
    DeleteFileA(record->path);
}
