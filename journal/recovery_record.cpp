#include "journal/recovery_record.h"

#include <charconv>
#include <cstring>
#include <string>

#include "engine/paths.h"
#include "journal/uninstall_reader.h"
#include "platform/win32.h"

namespace {

// The one record of the run in progress; the worker thread alone opens, writes and ends it.
struct OpenRecord {
    HANDLE file = INVALID_HANDLE_VALUE;
    char path[kPathSize] = {};
};
OpenRecord s_record;

void WriteAll(const char* data, std::size_t length) {
    DWORD written = 0;
    WriteFile(s_record.file, data, static_cast<DWORD>(length), &written, nullptr);
}

// The whole content of the open record, from its start.
bool ReadAll(std::string* text) {
    if (SetFilePointer(s_record.file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
        return false;
    char chunk[16384];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(s_record.file, chunk, sizeof chunk, &got, nullptr)) return false;
        if (got == 0) return true;
        text->append(chunk, got);
    }
}

// A line cut off by a killed writer is dropped, so that the next entry starts a line of its own.
void DropCutLine(const std::string& text) {
    std::size_t keep = text.rfind('\n');
    keep = keep == std::string::npos ? 0 : keep + 1;
    if (keep == text.size()) return;
    if (SetFilePointer(s_record.file, static_cast<LONG>(keep), nullptr, FILE_BEGIN) !=
        INVALID_SET_FILE_POINTER)
        SetEndOfFile(s_record.file);
}

}  // namespace

void BeginRecoveryRecord(const char* targetDir, JournalEntry** head) {
    EndRecoveryRecord();
    // Taken-in entries must be the oldest: only a journal that holds nothing yet takes them.
    if (head == nullptr || *head == nullptr || (*head)->kind != JOURNAL_END) return;
    if (!JoinFolderAndName(s_record.path, targetDir, kRecoveryRecordName)) return;
    s_record.file = CreateFileA(s_record.path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (s_record.file == INVALID_HANDLE_VALUE) return;
    const bool leftByAnother = GetLastError() == static_cast<DWORD>(ERROR_ALREADY_EXISTS);

    std::string text;
    UninstallFileText left;
    if (leftByAnother && ReadAll(&text) &&
        ParseUninstallText(text, &left).status == UninstallRead::Read && !left.blocks.empty()) {
        // Oldest first in the file: pushed in that order, the first ends deepest.
        for (const auto& entry : left.blocks.front().entries)
            *head = JournalPush(*head, entry.kind, entry.path.c_str());
        DropCutLine(text);
    } else {
        // New, or not a record this program can read: started afresh.
        SetFilePointer(s_record.file, 0, nullptr, FILE_BEGIN);
        SetEndOfFile(s_record.file);
        const std::string header = std::string(kUninstallHeader) + "\r\n";
        WriteAll(header.data(), header.size());
    }
    SetFilePointer(s_record.file, 0, nullptr, FILE_END);
}

void NoteInRecoveryRecord(int kind, const char* path) {
    if (s_record.file == INVALID_HANDLE_VALUE || path == nullptr) return;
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
    WriteAll(line, length);
}

void EndRecoveryRecord() {
    if (s_record.file == INVALID_HANDLE_VALUE) return;
    CloseHandle(s_record.file);
    s_record.file = INVALID_HANDLE_VALUE;
    DeleteFileA(s_record.path);
}
