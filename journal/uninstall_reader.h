// Reading the uninstall file PG.UNI back: every block a completed run appended, each entry's
// kind and path as written. The product's uninstaller, the tests and the benchmark read it
// through here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct UninstallEntry {
    int kind = 0;
    std::string path;
    int line = 0;  // where it stands in the file, from 1
};

struct UninstallBlock {
    int line = 0;                         // its header line
    std::vector<UninstallEntry> entries;  // as written: the run's newest change first
};

struct UninstallFileText {
    std::vector<UninstallBlock> blocks;  // as written: the oldest run first
    // Lines cut off by a killed writer, passed over: the last line when it has no line end,
    // and a line that is no entry but is followed by a header (the next run's writer closes
    // a cut line with a line end of its own before its block). Their numbers, from 1.
    std::vector<int> cutLines;
};

enum class UninstallRead {
    Read,        // the whole file was understood
    Missing,     // there is no such file
    Unreadable,  // it could not be opened or read
    Malformed,   // a line other than a cut last one is neither a header nor an entry
};

struct UninstallReadResult {
    UninstallRead status = UninstallRead::Read;
    int errorLine = 0;  // the malformed line, from 1
    std::string error;  // what is wrong with it, naming the line
};

// The header line that opens each block.
inline constexpr std::string_view kUninstallHeader = "<UnInstall Infomation>";

// Reads text of an uninstall file. Lines end in CR LF; a bare LF is taken as a line end too.
// On Malformed, 'out' holds what came before the bad line.
UninstallReadResult ParseUninstallText(std::string_view text, UninstallFileText* out);

// Reads the file at a machine path through the platform's file calls.
UninstallReadResult ReadUninstallFile(const char* path, UninstallFileText* out);
