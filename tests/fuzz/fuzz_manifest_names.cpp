// The manifest generator on arbitrary names: the soundness check always answers, the name
// order is a consistent order, and every name survives being written as a C++ literal.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/manifest_gen/emit_source.h"
#include "tools/manifest_gen/name_order.h"
#include "tools/manifest_gen/soundness.h"

namespace {

// Reads back what QuoteLiteral wrote: "...", with \" \\ and three-digit octal escapes.
bool Unquote(const std::string& literal, std::string* out) {
    if (literal.size() < 2 || literal.front() != '"' || literal.back() != '"') return false;
    for (std::size_t i = 1; i + 1 < literal.size(); ++i) {
        char c = literal[i];
        if (c == '"' || c == '\n') return false;
        if (c != '\\') {
            *out += c;
            continue;
        }
        if (i + 2 >= literal.size()) return false;
        char next = literal[i + 1];
        if (next == '"' || next == '\\') {
            *out += next;
            ++i;
        } else if (i + 3 < literal.size() - 1 && next >= '0' && next <= '7') {
            int value =
                (literal[i + 1] - '0') * 64 + (literal[i + 2] - '0') * 8 + (literal[i + 3] - '0');
            *out += static_cast<char>(value);
            i += 3;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One name a line; the first byte of each line picks file or directory.
    std::vector<std::string> names;
    std::string current;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            names.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    names.push_back(current);

    pg::manifest::Table table;
    for (const std::string& name : names) {
        bool directory = !name.empty() && (name[0] & 1);
        table.push_back({name, "", directory ? 0x08u : 0u});
        std::string back;
        if (!Unquote(pg::manifest::QuoteLiteral(name), &back) || back != name) __builtin_trap();
    }
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        int ab = pg::manifest::CompareNames(names[i], names[i + 1]);
        int ba = pg::manifest::CompareNames(names[i + 1], names[i]);
        if ((ab < 0) != (ba > 0) || (ab == 0) != (ba == 0)) __builtin_trap();
    }
    // Refused or not, the check must come back with an answer.
    auto problem = pg::manifest::CheckTable(table, static_cast<std::int64_t>(table.size()));
    if (problem && problem->empty()) __builtin_trap();
    return 0;
}
