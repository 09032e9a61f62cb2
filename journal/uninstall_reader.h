// Reading the uninstall file PG.UNI back: every block a completed run appended, each entry's
// kind and path as written. The product's uninstaller, the recovery record, the tests and the
// benchmark read it through here. The recovery record PG.REC is read the same way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32.h"

struct UninstallEntry {
    int kind = 0;
    std::string path;
    int line = 0;  // where it stands in the file, from 1
};

struct UninstallBlock {
    int line = 0;                         // its header line
    bool committed = false;               // opened by kCommittedRunHeader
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
    TooLarge,    // it is larger than kMaxUninstallFileBytes, and was not read
};

struct UninstallReadResult {
    UninstallRead status = UninstallRead::Read;
    int errorLine = 0;       // the malformed line, from 1
    std::string error;       // what is wrong with it, naming the line
    std::uint64_t size = 0;  // the file's length, for TooLarge
};

// The header line that opens each block.
inline constexpr std::string_view kUninstallHeader = "<UnInstall Infomation>";
// The header of a recovery record whose run was committed but whose uninstall file was not
// written whole: its entries stand and are never rolled back. As long as the other header,
// so that a record is marked by rewriting its first line in place, which a full disk allows.
inline constexpr std::string_view kCommittedRunHeader = "<Completed Run Record>";
static_assert(kCommittedRunHeader.size() == kUninstallHeader.size());

// The largest uninstall file or recovery record that is read, as for the registry's hives: a
// real PG.UNI grows by some 330 KB an install.
inline constexpr std::uint64_t kMaxUninstallFileBytes = 64ull << 20;
// "<path> is <size> bytes long; at most 67108864 bytes (64 MiB) are read": for the boxes that
// refuse such a file.
std::string TooLargeText(const char* path, std::uint64_t size);

// Reads the text of an uninstall file in pieces as they come, handing on each line as soon as
// it is complete; nothing of the text is kept but the line being read. Lines end in CR LF; a
// bare LF is taken as a line end too.
class UninstallLineReader {
  public:
    class Sink {
      public:
        virtual void Header(int line, bool committed) = 0;
        virtual void Entry(int kind, std::string_view path, int line) = 0;
        virtual void CutLine(int line) = 0;
        // The file's length, told before its text, when it is read from a file.
        virtual void Length(std::uint64_t) {}

      protected:
        ~Sink() = default;
    };
    explicit UninstallLineReader(Sink* sink) : sink_(sink) {}

    // Tells the sink the length of the file about to be fed.
    void TellLength(std::uint64_t bytes) { sink_->Length(bytes); }
    // False once a malformed line was met: nothing after it is handed on.
    bool Feed(std::string_view piece);
    // The result once the text has ended.
    UninstallReadResult Finish();
    // The bytes up to and with the last line end fed: where a cut last line begins.
    std::uint64_t CompleteBytes() const { return complete_; }
    // Every byte fed.
    std::uint64_t FedBytes() const { return fed_; }

  private:
    void Line(std::string_view line);

    Sink* sink_;
    std::string partial_;  // the line being read
    int lineNumber_ = 0;
    bool blocks_ = false;  // a header was seen
    std::uint64_t complete_ = 0;
    std::uint64_t fed_ = 0;
    // A bad line waits for the next: followed by a header, it was cut off by a killed writer.
    int pendingLine_ = 0;
    std::string pendingWhy_;
    UninstallReadResult result_;
};

// Reads text of an uninstall file. On Malformed, 'out' holds what came before the bad line.
UninstallReadResult ParseUninstallText(std::string_view text, UninstallFileText* out);

// Reads the file at a machine path through the platform's file calls, piece by piece; one
// larger than kMaxUninstallFileBytes is not read (TooLarge).
UninstallReadResult ReadUninstallFile(const char* path, UninstallFileText* out);
UninstallReadResult ReadUninstallFile(const char* path, UninstallLineReader::Sink* sink);
// The same through a handle open for reading, from where its position stands.
UninstallReadResult ReadUninstallHandle(HANDLE file, UninstallLineReader* reader);
