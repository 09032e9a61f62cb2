// The uninstall file reader on arbitrary text: it never fails on its own, a read it accepts
// holds only clean entries, and writing those entries out as the writer does reads back the same.
#include <cstdint>
#include <string>
#include <string_view>

#include "journal/uninstall_reader.h"

namespace {

// Rebuilds the file text from the parsed blocks alone: an entry of kind 2 with path C:\A becomes
// the line "2 C:\A" under its block's header, each line ending in CR LF. Cut lines are not written
// out.
std::string AsWritten(const UninstallFileText& text) {
    std::string out;
    for (const auto& block : text.blocks) {
        out += std::string(block.committed ? kCommittedRunHeader : kUninstallHeader) + "\r\n";
        for (const auto& entry : block.entries)
            out += std::to_string(entry.kind) + " " + entry.path + "\r\n";
    }
    return out;
}

// Order matters, for blocks and for entries. The sizes are compared before any indexing, so b is
// never read past its end.
bool SameBlocks(const UninstallFileText& a, const UninstallFileText& b) {
    if (a.blocks.size() != b.blocks.size()) return false;
    for (std::size_t i = 0; i < a.blocks.size(); ++i) {
        const auto& x = a.blocks[i].entries;
        const auto& y = b.blocks[i].entries;
        if (x.size() != y.size() || a.blocks[i].committed != b.blocks[i].committed) return false;
        for (std::size_t j = 0; j < x.size(); ++j)
            if (x[j].kind != y[j].kind || x[j].path != y[j].path) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    UninstallFileText read;
    UninstallReadResult result = ParseUninstallText(text, &read);
    // A refusal is a valid outcome, but it must name a line, counted from 1, and give a reason.
    if (result.status == UninstallRead::Malformed) {
        if (result.errorLine < 1 || result.error.empty()) __builtin_trap();
        return 0;
    }
    if (result.status != UninstallRead::Read) __builtin_trap();
    // An accepted read may still report cut lines, though not when there was no text to cut.
    if (!read.cutLines.empty() && text.empty()) __builtin_trap();
    // A line break inside a path would split its entry in two when AsWritten puts it on one line.
    // The explicit length 3 keeps the NUL in the searched set; without it the literal would end
    // before the NUL.
    for (const auto& block : read.blocks)
        for (const auto& entry : block.entries)
            if (entry.path.empty() ||
                entry.path.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
                __builtin_trap();

    UninstallFileText again;
    if (ParseUninstallText(AsWritten(read), &again).status != UninstallRead::Read) __builtin_trap();
    // Even when the first read had cut lines, the rewritten text holds only whole entries, so the
    // second read must report none.
    if (!again.cutLines.empty() || !SameBlocks(read, again)) __builtin_trap();
    return 0;
}
