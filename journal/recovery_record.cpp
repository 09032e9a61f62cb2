#include "journal/recovery_record.h"

#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/paths.h"
#include "journal/one_name.h"
#include "journal/uninstall_file.h"
#include "journal/uninstall_reader.h"

namespace {

bool WriteAll(HANDLE file, const char* data, std::size_t length) {
    DWORD written = 0;
    return WriteFile(file, data, static_cast<DWORD>(length), &written, nullptr) &&
           written == length;
}

// Pushes the entries of a record's first block onto a journal as they are read, oldest first,
// so that the first ends deepest. Nothing of the file is held but the journal.
class TakeIn : public UninstallLineReader::Sink {
  public:
    explicit TakeIn(JournalEntry** head) : head_(head) {}
    void Header(int, bool committed) override {
        if (++blocks_ == 1) committed_ = committed;
    }
    void Entry(int kind, std::string_view path, int) override {
        if (blocks_ != 1) return;  // a record is one run's: what follows is not this program's
        path_.assign(path);
        *head_ = JournalPush(*head_, kind, path_.c_str());
    }
    void CutLine(int) override {}
    bool Taken() const { return blocks_ > 0; }
    bool Committed() const { return committed_; }

  private:
    JournalEntry** head_;
    std::string path_;
    int blocks_ = 0;
    bool committed_ = false;
};

// Empties the file and writes the header that begins a run's record.
void StartAfresh(HANDLE file) {
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    SetEndOfFile(file);
    const std::string header = std::string(kUninstallHeader) + "\r\n";
    WriteAll(file, header.data(), header.size());
}

// A line cut off by a killed writer is dropped, so that the next entry starts a line of its own.
void DropCutLine(HANDLE file, std::uint64_t complete) {
    if (SetFilePointer(file, static_cast<LONG>(complete), nullptr, FILE_BEGIN) !=
        INVALID_SET_FILE_POINTER)
        SetEndOfFile(file);
}

}  // namespace

RecoveryRecord g_recoveryRecord;

bool OpenRecoveryRecord(RecoveryRecord* record, const char* targetDir, JournalEntry** head,
                        std::uint64_t* tooLarge) {
    CloseRecoveryRecord(record);
    record->committed = false;
    // Taken-in entries must be the oldest: only a journal that holds nothing yet takes them.
    if (head == nullptr || *head == nullptr || (*head)->kind != JOURNAL_END) return true;
    if (!JoinFolderAndName(record->path, targetDir, kRecoveryRecordName)) return true;
    // Not yet record->file: the entries taken in are pushed before the record counts as open,
    // so that they are not noted in it a second time.
    HANDLE file = CreateFileA(record->path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return true;
    const bool leftByAnother = GetLastError() == static_cast<DWORD>(ERROR_ALREADY_EXISTS);
    // A record with a second name is not ours to read or rewrite: the run goes without one.
    if (!HasOneName(file)) {
        CloseHandle(file);
        return true;
    }

    if (!leftByAnother) {
        StartAfresh(file);
    } else {
        TakeIn taken(head);
        UninstallLineReader reader(&taken);
        const UninstallReadResult read = ReadUninstallHandle(file, &reader);
        if (read.status == UninstallRead::TooLarge) {
            JournalRelease(head);
            CloseHandle(file);
            *tooLarge = read.size;
            return false;
        }
        if (read.status != UninstallRead::Read || !taken.Taken()) {
            // Not a record this program can read: started afresh.
            JournalRelease(head);
            StartAfresh(file);
        } else if (taken.Committed()) {
            // A finished install that no uninstall file lists yet: listed there now, as the
            // block its run would have written, and left out of this run's journal.
            if (WriteUninstallFile(targetDir, head) == 0) {
                JournalRelease(head);
                CloseHandle(file);  // kept for the next run; this run goes without a record
                return true;
            }
            StartAfresh(file);
        } else {
            DropCutLine(file, reader.CompleteBytes());
        }
    }
    SetFilePointer(file, 0, nullptr, FILE_END);
    record->file = file;
    return true;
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

void MarkRecoveryRecordCommitted(RecoveryRecord* record) {
    if (record->file == INVALID_HANDLE_VALUE) return;
    if (SetFilePointer(record->file, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
        WriteAll(record->file, kCommittedRunHeader.data(), kCommittedRunHeader.size()))
        record->committed = true;
    SetFilePointer(record->file, 0, nullptr, FILE_END);
}

void CloseRecoveryRecord(RecoveryRecord* record) {
    if (record->file == INVALID_HANDLE_VALUE) return;
    CloseHandle(record->file);
    record->file = INVALID_HANDLE_VALUE;
    if (!record->committed) DeleteFileA(record->path);
}
