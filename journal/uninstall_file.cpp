// The uninstall file PG.UNI: one block per completed run, appended, newest entry first.
#include "journal/uninstall_file.h"

#include <charconv>
#include <cstring>

#include "engine/paths.h"
#include "platform/win32.h"

namespace {

const char kFileName[] = "PG.UNI";
const char kHeader[] = "<UnInstall Infomation>";
const char kLineEnd[] = "\r\n";  // written as bytes: nothing here translates line ends

// Collects the block's text and hands it to the file in large writes; each write goes to
// the end of the file as it then is. Remembers the first failure.
class BlockWriter {
  public:
    explicit BlockWriter(HANDLE file) : file_(file) {}

    void Put(const char* text, std::size_t length) {
        if (!ok_) return;
        if (length > sizeof(buffer_) - used_) Flush();
        if (length > sizeof(buffer_)) {  // a piece larger than the buffer goes out directly
            Write(text, length);
            return;
        }
        std::memcpy(buffer_ + used_, text, length);
        used_ += length;
    }
    void Put(const char* text) { Put(text, std::strlen(text)); }

    // False when any write failed or was short.
    bool Finish() {
        Flush();
        return ok_;
    }

  private:
    void Flush() {
        if (used_ > 0) Write(buffer_, used_);
        used_ = 0;
    }

    void Write(const char* data, std::size_t length) {
        while (ok_ && length > 0) {
            DWORD chunk = length > 0x40000000u ? 0x40000000u : static_cast<DWORD>(length);
            DWORD written = 0;
            if (SetFilePointer(file_, 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER ||
                !WriteFile(file_, data, chunk, &written, nullptr) || written != chunk) {
                ok_ = false;
                return;
            }
            data += chunk;
            length -= chunk;
        }
    }

    HANDLE file_;
    bool ok_ = true;
    std::size_t used_ = 0;
    char buffer_[16384];
};

// The file's length, or false when it cannot be told (or is beyond 4 GiB).
bool FileLength(HANDLE file, DWORD* length) {
    DWORD high = 0;
    SetLastError(ERROR_SUCCESS);
    DWORD low = GetFileSize(file, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) return false;
    if (high != 0) return false;
    *length = low;
    return true;
}

// Puts the file back to the length it had before this call's writes.
void CutBackTo(HANDLE file, DWORD length) {
    if (SetFilePointer(file, static_cast<LONG>(length), nullptr, FILE_BEGIN) !=
        INVALID_SET_FILE_POINTER)
        SetEndOfFile(file);
}

void CutBackTo(const char* path, DWORD length) {
    HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    CutBackTo(file, length);
    CloseHandle(file);
}

// The block: the header, then one line per entry down to the sentinel.
bool WriteBlock(HANDLE file, const JournalEntry* head) {
    BlockWriter out(file);
    out.Put(kHeader);
    out.Put(kLineEnd);
    for (const JournalEntry* entry = head; entry != nullptr && entry->kind != JOURNAL_END;
         entry = entry->next) {
        char kind[12];
        auto [end, error] = std::to_chars(kind, kind + sizeof(kind), entry->kind);
        (void)error;  // 12 characters hold every 32-bit value with its sign
        out.Put(kind, static_cast<std::size_t>(end - kind));
        out.Put(" ");
        out.Put(entry->path != nullptr ? entry->path : "");
        out.Put(kLineEnd);
    }
    return out.Finish();
}

}  // namespace

int WriteUninstallFile(const char* targetDir, JournalEntry** head) {
    char path[kPathSize];
    if (!JoinFolderAndName(path, targetDir, kFileName)) return 0;  // would not fit

    // Created when missing, never truncated; others may read and write it meanwhile.
    HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    if (*head == nullptr) {
        CloseHandle(file);
        return 0;
    }

    // A block that did not reach the disk whole is taken out again, so that the uninstaller
    // never reads a torn one, and the journal is kept for the caller.
    DWORD before = 0;
    if (!FileLength(file, &before)) {
        CloseHandle(file);
        return 0;
    }
    if (!WriteBlock(file, *head)) {
        CutBackTo(file, before);
        CloseHandle(file);
        return 0;
    }
    if (!CloseHandle(file)) {
        CutBackTo(path, before);
        return 0;
    }

    JournalRelease(head);
    return 1;
}
