/*
 * Reads two kinds of text that setup leaves behind: registry hives, from which it takes the key
 * names, and the uninstall file, whose lines it judges by their neighbours. Both functions work on
 * text already in memory and keep no state between calls.
 */
#include "tests/crash/crash_checks.h"

#include <cctype>

namespace pg::crash {
namespace {

// Compared letter for letter, spelling included.
const std::string kHeader = "<UnInstall Infomation>";

// An optional minus, at least one digit, then a space: "-1 x" passes, "12" and "12x" do not. What
// follows the space is not checked.
bool IsEntry(const std::string& line) {
    std::size_t digits = line[0] == '-' ? 1 : 0;
    const std::size_t first = digits;
    while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits]))) ++digits;
    return digits > first && digits < line.size() && line[digits] == ' ';
}

}  // namespace

// Takes lines ending in LF or CRLF. A line must end in the bracket to count, "[]" is passed over,
// and duplicates are kept.
std::vector<std::string> KeysOf(const std::string& hiveText) {
    std::vector<std::string> keys;
    std::size_t at = 0;
    while (at < hiveText.size()) {
        std::size_t end = hiveText.find('\n', at);
        if (end == std::string::npos) end = hiveText.size();
        std::string line = hiveText.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > 2 && line.front() == '[' && line.back() == ']')
            keys.push_back(line.substr(1, line.size() - 2));
        at = end + 1;
    }
    return keys;
}

std::vector<std::string> BlockProblems(const std::string& bytes) {
    std::vector<std::string> problems;
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t end = bytes.find("\r\n", at);
        // Text that ends in CRLF never gets here, so it adds no empty last line.
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(at));  // the last line, cut short
            break;
        }
        lines.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const bool last = i + 1 == lines.size();
        const bool beforeStart =
            !last && (lines[i + 1] == kHeader ||
                      (lines[i + 1].empty() && i + 2 < lines.size() && lines[i + 2] == kHeader));
        // A file cut within its first line passes if that line begins the header, such as "<UnIn".
        // An empty file has no lines and no problems.
        if (i == 0 && line != kHeader && !(last && kHeader.rfind(line, 0) == 0)) {
            problems.push_back("the file does not start with a header: " + line);
        } else if (line == kHeader || (!line.empty() && IsEntry(line))) {
            continue;
        } else if (line.empty() && !last && lines[i + 1] == kHeader) {
            continue;  // the line end of a block that follows a cut line
        } else if (!(last || beforeStart)) {
            // The lines "12", "", header pass, as the cut "12" stands before a new block; "12"
            // followed by "3 x" is reported, with lines counted from 1.
            problems.push_back("line " + std::to_string(i + 1) + " is torn: " + line);
        }
    }
    return problems;
}

}  // namespace pg::crash
