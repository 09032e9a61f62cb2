/*
 * Turns the text of an uninstall file or recovery record into header, entry and cut-line calls on
 * a sink, without needing the whole text in memory. Bytes go through Feed, which assembles lines
 * and passes each to Line; Finish must come last, because only then is it known whether a waiting
 * bad line or an unended one closes the text. The first malformed line is kept in the reader's
 * result and stops all further parsing. The file and handle functions add the size limit and the
 * mapping of system errors, and TextSink collects the calls into blocks.
 */
#include "journal/uninstall_reader.h"

#include <climits>
#include <utility>

#include "platform/win32.h"

namespace {

UninstallReadResult Malformed(int line, const std::string& what) {
    UninstallReadResult result;
    result.status = UninstallRead::Malformed;
    result.errorLine = line;
    result.error = "line " + std::to_string(line) + ": " + what;
    return result;
}

// "<kind> <path>": the kind in decimal digits (a sign allowed, as the writer prints any int),
// then one space; the path is the rest of the line, spaces and either separator included.
bool ParseEntry(std::string_view text, UninstallEntry* entry, std::string* why) {
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && text[at] == '-') {
        negative = true;
        ++at;
    }
    const std::size_t digitsStart = at;
    long long value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        value = value * 10 + (text[at] - '0');
        // Checked after each digit, so value is at most 2147483648 before the next multiplication
        // and cannot overflow however many digits follow. That one step past INT_MAX is let
        // through because -2147483648 is a valid int; without the minus sign it is refused below.
        if (value > static_cast<long long>(INT_MAX) + 1) {
            *why = "the kind is out of range";
            return false;
        }
        ++at;
    }
    // A lone "-" ends up here too, since digitsStart lies after the sign.
    if (at == digitsStart) {
        *why = "neither the header nor a kind and a path";
        return false;
    }
    if (negative) value = -value;
    if (value > INT_MAX || value < INT_MIN) {
        *why = "the kind is out of range";
        return false;
    }
    if (at >= text.size() || text[at] != ' ') {
        *why = "the kind is not followed by one space and a path";
        return false;
    }
    entry->kind = static_cast<int>(value);
    // Only the one separating space is dropped: "3  a" gives the path " a", with its leading space
    // kept.
    entry->path.assign(text.substr(at + 1));
    if (entry->path.empty()) {
        *why = "the entry names no path";
        return false;
    }
    return true;
}

// Returns an empty view for a line that is neither header; the match is exact, so a trailing space
// already makes it no header.
std::string_view HeaderOf(std::string_view line, bool* committed) {
    *committed = line == kCommittedRunHeader;
    return *committed || line == kUninstallHeader ? line : std::string_view();
}

// Builds the blocks of a whole file.
class TextSink : public UninstallLineReader::Sink {
  public:
    explicit TextSink(UninstallFileText* out) : out_(out) { *out_ = UninstallFileText{}; }
    void Header(int line, bool committed) override {
        UninstallBlock block;
        block.line = line;
        block.committed = committed;
        out_->blocks.push_back(std::move(block));
    }
    void Entry(int kind, std::string_view path, int line) override {
        UninstallEntry entry;
        entry.kind = kind;
        entry.path.assign(path);
        entry.line = line;
        // Needs a block to exist: the reader reports an entry before the first header as malformed
        // and never hands it on.
        out_->blocks.back().entries.push_back(std::move(entry));
    }
    void CutLine(int line) override { out_->cutLines.push_back(line); }

  private:
    UninstallFileText* out_;
};

}  // namespace

std::string TooLargeText(const char* path, std::uint64_t size) {
    return std::string(path) + " is " + std::to_string(size) + " bytes long; at most " +
           std::to_string(kMaxUninstallFileBytes) + " bytes (" +
           std::to_string(kMaxUninstallFileBytes >> 20) + " MiB) are read";
}

void UninstallLineReader::Line(std::string_view line) {
    ++lineNumber_;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    bool committed = false;
    const bool header = !HeaderOf(line, &committed).empty();
    // Line numbers start at 1, so 0 means that no bad line is waiting.
    if (pendingLine_ != 0) {
        // The bad line before this one: cut off by a killed writer when a block follows it.
        if (!header) {
            result_ = Malformed(pendingLine_, pendingWhy_);
            return;
        }
        sink_->CutLine(pendingLine_);
        pendingLine_ = 0;
    }
    if (header) {
        blocks_ = true;
        sink_->Header(lineNumber_, committed);
        return;
    }
    UninstallEntry entry;
    std::string why;
    // The length 2 is given because the NUL would otherwise end the literal. One trailing carriage
    // return is already gone, so "3 a\r\r" is still refused.
    if (line.find_first_of(std::string_view("\r\0", 2)) != std::string_view::npos) {
        why = "a carriage return or NUL inside the line";
    } else if (ParseEntry(line, &entry, &why)) {
        if (!blocks_) {
            result_ = Malformed(lineNumber_, "an entry before the first header");
            return;
        }
        sink_->Entry(entry.kind, entry.path, lineNumber_);
        return;
    }
    // A bad line can only wait once a block has been opened; ahead of the first header it fails at
    // once, even if a header follows.
    if (!blocks_) {
        result_ = Malformed(lineNumber_, why);
        return;
    }
    pendingLine_ = lineNumber_;
    pendingWhy_ = std::move(why);
}

bool UninstallLineReader::Feed(std::string_view piece) {
    if (result_.status == UninstallRead::Read) fed_ += piece.size();
    while (result_.status == UninstallRead::Read && !piece.empty()) {
        std::size_t end = piece.find('\n');
        if (end == std::string_view::npos) {
            partial_.append(piece);
            break;
        }
        // After "ab\ncd" is fed, complete_ is 3 and fed_ is 5; the two bytes between them are the
        // unended line.
        complete_ += end + 1;
        if (partial_.empty()) {
            Line(piece.substr(0, end));
        } else {
            partial_.append(piece.substr(0, end));
            Line(partial_);
            partial_.clear();
        }
        piece.remove_prefix(end + 1);
    }
    return result_.status == UninstallRead::Read;
}

UninstallReadResult UninstallLineReader::Finish() {
    if (result_.status != UninstallRead::Read) return result_;
    // A bad last line that has its line end is malformed, not cut. This holds even when unended
    // text follows it, since that text never reached Line.
    if (pendingLine_ != 0) return Malformed(pendingLine_, pendingWhy_);
    // No line end: the last line was cut off where its writer stopped.
    if (!partial_.empty()) sink_->CutLine(lineNumber_ + 1);
    return result_;
}

UninstallReadResult ParseUninstallText(std::string_view text, UninstallFileText* out) {
    TextSink sink(out);
    UninstallLineReader reader(&sink);
    reader.Feed(text);
    return reader.Finish();
}

UninstallReadResult ReadUninstallHandle(HANDLE file, UninstallLineReader* reader) {
    UninstallReadResult result;
    DWORD high = 0;
    // 0xFFFFFFFF is also a valid low half of a length, so only the last error tells it from a
    // failure, and a stale error must be cleared first.
    SetLastError(ERROR_SUCCESS);
    const DWORD low = GetFileSize(file, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) {
        result.status = UninstallRead::Unreadable;
        return result;
    }
    result.size = (static_cast<std::uint64_t>(high) << 32) | low;
    if (result.size > kMaxUninstallFileBytes) {
        result.status = UninstallRead::TooLarge;
        return result;
    }
    reader->TellLength(result.size);
    // At most the cap is read, also of a file that grows while it is read.
    std::uint64_t left = kMaxUninstallFileBytes + 1;
    char chunk[16384];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, chunk, sizeof chunk, &got, nullptr)) {
            result.status = UninstallRead::Unreadable;
            return result;
        }
        if (got == 0) break;
        // left starts one above the cap: a file of exactly 67108864 bytes leaves 1 and passes, one
        // more byte stops here. The size reported is then just the cap plus one, and the sink may
        // already have received entries.
        if (got >= left) {
            result.status = UninstallRead::TooLarge;
            result.size = kMaxUninstallFileBytes + 1;
            return result;
        }
        left -= got;
        if (!reader->Feed(std::string_view(chunk, got))) break;
    }
    // Finish knows nothing of the file's length, so the size is carried across the assignment.
    const std::uint64_t size = result.size;
    result = reader->Finish();
    result.size = size;
    return result;
}

UninstallReadResult ReadUninstallFile(const char* path, UninstallLineReader::Sink* sink) {
    UninstallReadResult result;
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        // A missing folder counts as a missing file; every other failure to open is Unreadable.
        result.status = error == static_cast<DWORD>(ERROR_FILE_NOT_FOUND) ||
                                error == static_cast<DWORD>(ERROR_PATH_NOT_FOUND)
                            ? UninstallRead::Missing
                            : UninstallRead::Unreadable;
        return result;
    }
    UninstallLineReader reader(sink);
    result = ReadUninstallHandle(file, &reader);
    CloseHandle(file);
    return result;
}

UninstallReadResult ReadUninstallFile(const char* path, UninstallFileText* out) {
    // Constructing the sink empties 'out', so a missing or unreadable file leaves no blocks from
    // an earlier read.
    TextSink sink(out);
    return ReadUninstallFile(path, &sink);
}
