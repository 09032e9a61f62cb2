/*
 * Turns the text of an uninstall file into blocks of entries, in file order, or reports the line
 * that stopped it. ReadUninstallFile loads the whole file into memory and hands it to
 * ParseUninstallText, which the recovery record also calls on text it has read itself. The parser
 * goes line by line: a header opens a block, and an entry joins the block opened last. A complete
 * line that is neither ends the parse, unless a block is open and a header comes next.
 */
#include "journal/uninstall_reader.h"

#include <climits>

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
        // Checked after each digit, so value is at most 2147483648 when it is multiplied by ten
        // and cannot overflow. The one step past INT_MAX lets "-2147483648" through; without its
        // sign that number is refused by the range check below.
        if (value > static_cast<long long>(INT_MAX) + 1) {
            *why = "the kind is out of range";
            return false;
        }
        ++at;
    }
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
    entry->path.assign(text.substr(at + 1));
    if (entry->path.empty()) {
        *why = "the entry names no path";
        return false;
    }
    return true;
}

// Whether the complete line starting at 'start' is a header.
bool NextLineIsHeader(std::string_view text, std::size_t start) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) return false;
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line == kUninstallHeader;
}

}  // namespace

UninstallReadResult ParseUninstallText(std::string_view text, UninstallFileText* out) {
    *out = UninstallFileText{};
    int lineNumber = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        ++lineNumber;
        std::size_t end = text.find('\n', start);
        // Dropped even when it reads as an entry: "1 C:\app\fi" may be the start of a longer path.
        if (end == std::string_view::npos) {
            // No line end: the last line was cut off where its writer stopped.
            out->cutLines.push_back(lineNumber);
            break;
        }
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line == kUninstallHeader) {
            UninstallBlock block;
            block.line = lineNumber;
            out->blocks.push_back(std::move(block));
            continue;
        }
        UninstallEntry entry;
        entry.line = lineNumber;
        std::string why;
        // A writer stopped between CR and LF leaves a lone CR, and the next writer's line end
        // makes that CR CR LF. Only one CR was stripped above, so the other is caught here. The
        // length 2 keeps the NUL in the searched set.
        if (line.find_first_of(std::string_view("\r\0", 2)) != std::string_view::npos) {
            why = "a carriage return or NUL inside the line";
        } else if (ParseEntry(line, &entry, &why)) {
            if (out->blocks.empty())
                return Malformed(lineNumber, "an entry before the first header");
            out->blocks.back().entries.push_back(std::move(entry));
            continue;
        }
        // Here start is already past the bad line. When nothing follows it, no header is found and
        // the line is malformed.
        if (!out->blocks.empty() && NextLineIsHeader(text, start)) {
            out->cutLines.push_back(lineNumber);
            continue;
        }
        return Malformed(lineNumber, why);
    }
    // The status is Read for empty text too, so a caller that needs a block must check blocks
    // itself.
    return {};
}

UninstallReadResult ReadUninstallFile(const char* path, UninstallFileText* out) {
    *out = UninstallFileText{};
    UninstallReadResult result;
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        result.status = error == static_cast<DWORD>(ERROR_FILE_NOT_FOUND) ||
                                error == static_cast<DWORD>(ERROR_PATH_NOT_FOUND)
                            ? UninstallRead::Missing
                            : UninstallRead::Unreadable;
        return result;
    }
    std::string text;
    char chunk[16384];
    for (;;) {
        DWORD got = 0;
        // A failure part-way drops the text read so far, and out stays empty.
        if (!ReadFile(file, chunk, sizeof chunk, &got, nullptr)) {
            CloseHandle(file);
            result.status = UninstallRead::Unreadable;
            return result;
        }
        if (got == 0) break;
        text.append(chunk, got);
    }
    CloseHandle(file);
    return ParseUninstallText(text, out);
}
