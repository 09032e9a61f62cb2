// The uninstall file PG.UNI: one block per completed run, appended, newest entry first.
#include "journal/uninstall_file.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "engine/paths.h"
#include "journal/one_name.h"
#include "journal/uninstall_reader.h"
#include "platform/win32.h"

namespace {

const char kFileName[] = "PG.UNI";
const char kLineEnd[] = "\r\n";  // written as bytes: nothing here translates line ends

// Where this call's bytes are: all of them lie at or after start (each write lands at the end
// of the file as it then is), and they add up to length. While the file is exactly
// start + length long, every byte from start on is ours, and only then may they be taken back.
struct OurBytes {
    bool started = false;  // start is known
    std::uint64_t start = 0;
    std::uint64_t length = 0;
};

// Where the file's position is: after an appending write, the end of the bytes it wrote.
bool Position(HANDLE file, std::uint64_t* position) {
    LONG high = 0;
    SetLastError(ERROR_SUCCESS);
    DWORD low = SetFilePointer(file, 0, &high, FILE_CURRENT);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) return false;
    *position = (static_cast<std::uint64_t>(static_cast<DWORD>(high)) << 32) | low;
    return true;
}

// The file's length.
bool FileLength(HANDLE file, std::uint64_t* length) {
    DWORD high = 0;
    SetLastError(ERROR_SUCCESS);
    DWORD low = GetFileSize(file, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) return false;
    *length = (static_cast<std::uint64_t>(high) << 32) | low;
    return true;
}

// Collects the block's text and hands it to the file in large appending writes, keeping
// count of where they went. Each write ends at a line end: what another program appends
// meanwhile lands between our lines, never inside one. Remembers the first failure.
class BlockWriter {
  public:
    explicit BlockWriter(HANDLE file) : file_(file) {}

    // One line, given in pieces, without its line end.
    void Line(std::initializer_list<std::string_view> pieces) {
        if (!ok_) return;
        std::size_t length = sizeof(kLineEnd) - 1;
        for (std::string_view piece : pieces) length += piece.size();
        if (length > sizeof(buffer_) - used_) Flush();
        if (length > sizeof(buffer_)) {  // a line larger than the buffer goes out alone
            std::string line;
            line.reserve(length);
            for (std::string_view piece : pieces) line += piece;
            line += kLineEnd;
            Write(line.data(), line.size());
            return;
        }
        for (std::string_view piece : pieces) {
            std::memcpy(buffer_ + used_, piece.data(), piece.size());
            used_ += piece.size();
        }
        std::memcpy(buffer_ + used_, kLineEnd, sizeof(kLineEnd) - 1);
        used_ += sizeof(kLineEnd) - 1;
    }

    // False when any write failed or was short.
    bool Finish() {
        Flush();
        return ok_;
    }
    const OurBytes& ours() const { return ours_; }

  private:
    void Flush() {
        if (used_ > 0) Write(buffer_, used_);
        used_ = 0;
    }

    void Write(const char* data, std::size_t length) {
        while (ok_ && length > 0) {
            DWORD chunk = length > 0x40000000u ? 0x40000000u : static_cast<DWORD>(length);
            DWORD written = 0;
            ok_ = WriteFile(file_, data, chunk, &written, nullptr) && written == chunk;
            Count(written);
            data += chunk;
            length -= chunk;
        }
    }

    void Count(DWORD written) {
        if (written == 0) return;
        const bool first = ours_.length == 0;
        ours_.length += written;
        std::uint64_t end = 0;
        if (first && Position(file_, &end) && end >= written) {
            ours_.started = true;
            ours_.start = end - written;
        }
    }

    HANDLE file_;
    bool ok_ = true;
    OurBytes ours_;
    std::size_t used_ = 0;
    char buffer_[16384];
};

// Takes this call's bytes out of the file again, when nothing came after them; else leaves
// them, and the next block starts on a line of its own all the same.
void TakeBack(HANDLE file, const OurBytes& ours) {
    if (!ours.started || ours.length == 0) return;
    std::uint64_t length = 0;
    if (!FileLength(file, &length) || length != ours.start + ours.length) return;
    LONG high = static_cast<LONG>(ours.start >> 32);
    SetLastError(ERROR_SUCCESS);
    if (SetFilePointer(file, static_cast<LONG>(ours.start & 0xFFFFFFFFu), &high, FILE_BEGIN) !=
            INVALID_SET_FILE_POINTER ||
        GetLastError() == ERROR_SUCCESS)
        SetEndOfFile(file);
}

void TakeBack(const char* path, const OurBytes& ours) {
    HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    if (HasOneName(file)) TakeBack(file, ours);
    CloseHandle(file);
}

// Whether the file ends inside a line (a block cut short when its writer was killed): the
// next block must then begin with a line end of its own. A file that cannot be read back is
// taken to end on a line end. A file that grows while it is looked at has a writer at work,
// whose write a look may catch half-way: it is looked at again, a few times at most.
bool EndsMidLine(HANDLE file, bool readable, std::uint64_t length) {
    if (!readable) return false;
    for (int look = 0; look < 4; ++look) {
        if (length == 0) return false;
        LONG high = -1;
        char last = '\n';
        DWORD read = 0;
        SetLastError(ERROR_SUCCESS);
        if (SetFilePointer(file, -1, &high, FILE_END) == INVALID_SET_FILE_POINTER &&
            GetLastError() != ERROR_SUCCESS)
            return false;
        if (!ReadFile(file, &last, 1, &read, nullptr) || read != 1) return false;
        std::uint64_t now = 0;
        if (!FileLength(file, &now)) return false;
        if (now == length) return last != '\n';
        length = now;
    }
    return false;
}

// The block: the header, then one line per entry down to the sentinel.
bool WriteBlock(BlockWriter& out, const JournalEntry* head, bool startLine) {
    if (startLine) out.Line({});
    out.Line({kUninstallHeader});
    for (const JournalEntry* entry = head; entry != nullptr && entry->kind != JOURNAL_END;
         entry = entry->next) {
        char kind[12];
        auto [end, error] = std::to_chars(kind, kind + sizeof(kind), entry->kind);
        (void)error;  // 12 characters hold every 32-bit value with its sign
        out.Line({std::string_view(kind, static_cast<std::size_t>(end - kind)), " ", entry->path});
    }
    return out.Finish();
}

// Opened for appending: every write lands at the end of the file as it then is, also when
// another program appends meanwhile. Read access too, where the file allows it, to see
// whether the file ends inside a line.
HANDLE OpenForAppending(const char* path, bool* readable) {
    constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
    *readable = true;
    HANDLE file = CreateFileA(path, GENERIC_READ | FILE_APPEND_DATA, kShare, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_ACCESS_DENIED) return file;
    *readable = false;  // a file others may only write to
    return CreateFileA(path, FILE_APPEND_DATA, kShare, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

}  // namespace

int WriteUninstallFile(const char* targetDir, JournalEntry** head) {
    char path[kPathSize];
    if (!JoinFolderAndName(path, targetDir, kFileName)) return 0;  // would not fit

    // Created when missing, never truncated; others may read and write it meanwhile.
    bool readable = false;
    HANDLE file = OpenForAppending(path, &readable);
    if (file == INVALID_HANDLE_VALUE) return 0;
    // A second name would take the block to a file elsewhere: not written, as for a file that
    // cannot be opened.
    if (*head == nullptr || !HasOneName(file)) {
        CloseHandle(file);
        return 0;
    }

    // A block that did not reach the disk whole is taken out again when nothing came after
    // it, so that the uninstaller does not read a torn one, and the journal is kept for the
    // caller.
    std::uint64_t length = 0;
    if (!FileLength(file, &length) || length > kMaxUninstallFileBytes) {
        CloseHandle(file);
        return 0;
    }
    BlockWriter out(file);
    if (!WriteBlock(out, *head, EndsMidLine(file, readable, length))) {
        TakeBack(file, out.ours());
        CloseHandle(file);
        return 0;
    }
    if (!CloseHandle(file)) {
        TakeBack(path, out.ours());
        return 0;
    }

    JournalRelease(head);
    return 1;
}

bool UninstallFileTooLarge(const char* targetDir, char (&path)[kPathSize], std::uint64_t* size) {
    if (!JoinFolderAndName(path, targetDir, kFileName)) return false;
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA(path, &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    *size = (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    return *size > kMaxUninstallFileBytes;
}
