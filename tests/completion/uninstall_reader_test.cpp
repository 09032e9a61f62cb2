// Reading PG.UNI back: what the writer wrote comes back entry for entry, a last line cut off by
// a killed writer is passed over and reported, and any other bad line is named.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "journal/uninstall_file.h"
#include "journal/uninstall_reader.h"
#include "platform/win32.h"
#include "tests/completion/completion_support.h"
#include "tests/support/machine_fixture.h"

namespace pg::test {
namespace {

// Checks ParseUninstallText on texts in memory and ReadUninstallFile on files, some of them made
// by WriteUninstallFile, so that writer and reader are held to one format. Both fill an
// UninstallFileText with blocks and the numbers of cut lines, and return a status with an error. A
// cut line leaves the status at Read; a bad line gives Malformed, with the blocks collected up to
// that line still in the text. Flatten turns the blocks into plain pairs, so line numbers and the
// committed flag are checked separately.
class UninstallReaderTest : public pg::test::OnBothStacksOf<MachineTest> {};

// A block as kind-and-path pairs, for comparing.
using Flat = std::vector<std::vector<std::pair<int, std::string>>>;
Flat Flatten(const UninstallFileText& text) {
    Flat out;
    for (const auto& block : text.blocks) {
        // Added before the entries are looked at, so a block with a header alone still counts, as
        // an empty element.
        out.emplace_back();
        for (const auto& entry : block.entries) out.back().emplace_back(entry.kind, entry.path);
    }
    return out;
}

TEST_P(UninstallReaderTest, WhatTheWriterWroteComesBackBlockByBlock) {
    // Three calls on one folder give three blocks in PG.UNI, the oldest first; the middle one
    // comes from an empty journal.
    const std::string target = "C:\\Program Files";
    {
        RunJournal journal;
        journal.Push(JOURNAL_DIRECTORY, "C:\\Program Files\\Samples");
        journal.Push(JOURNAL_FILE, "C:\\Program Files/Samples\\a b.gif");
        journal.Push(JOURNAL_DLL, "C:\\WINDOWS\\SYSTEM\\demo.dll");
        journal.Push(7, "odd kind");
        ASSERT_EQ(WriteUninstallFile(target.c_str(), &journal.head), 1);
    }
    {
        RunJournal empty;
        ASSERT_EQ(WriteUninstallFile(target.c_str(), &empty.head), 1);
    }
    {
        RunJournal second;
        second.Push(JOURNAL_FILE, "C:\\Program Files\\b.txt");
        ASSERT_EQ(WriteUninstallFile(target.c_str(), &second.head), 1);
    }

    UninstallFileText text;
    UninstallReadResult result = ReadUninstallFile("C:\\Program Files\\PG.UNI", &text);
    ASSERT_EQ(result.status, UninstallRead::Read) << result.error;
    EXPECT_TRUE(text.cutLines.empty());
    // Inside a block the order is the reverse of the pushes. The mixed separators and the unknown
    // kind 7 come back unchanged.
    EXPECT_EQ(Flatten(text), (Flat{{{7, "odd kind"},
                                    {4, "C:\\WINDOWS\\SYSTEM\\demo.dll"},
                                    {1, "C:\\Program Files/Samples\\a b.gif"},
                                    {2, "C:\\Program Files\\Samples"}},
                                   {},
                                   {{1, "C:\\Program Files\\b.txt"}}}));
    ASSERT_EQ(text.blocks.size(), 3u);
    EXPECT_EQ(text.blocks[0].line, 1);
    EXPECT_EQ(text.blocks[0].entries[3].line, 5);
    EXPECT_EQ(text.blocks[1].line, 6);
    EXPECT_EQ(text.blocks[2].line, 7);
}

TEST_P(UninstallReaderTest, MissingAndUnreadableFiles) {
    UninstallFileText text;
    // Missing covers an absent file and an absent folder alike. A path that exists but is a folder
    // gives Unreadable, so a caller can tell "nothing there" from "cannot be read".
    EXPECT_EQ(ReadUninstallFile("C:\\Program Files\\PG.UNI", &text).status, UninstallRead::Missing);
    EXPECT_EQ(ReadUninstallFile("C:\\Gone\\PG.UNI", &text).status, UninstallRead::Missing);
    EXPECT_EQ(ReadUninstallFile("C:\\Program Files", &text).status, UninstallRead::Unreadable);
}

struct TextCase {
    const char* name;
    std::string text;
    UninstallRead status;
    // Counted from 1; 0 in the cases that read without an error.
    int errorLine;  // for Malformed
    std::vector<int> cutLines;
    // Expected also for Malformed: what was collected before the bad line. {} means no block at
    // all, {{}} one block without entries.
    Flat blocks;
};

// The spelling is part of the format: the case "header spelt otherwise" expects the usual spelling
// to be Malformed. No line end is included, so each case can add LF or CR LF.
const std::string H = "<UnInstall Infomation>";

const TextCase kCases[] = {
    {"empty file", "", UninstallRead::Read, 0, {}, {}},
    {"bare LF line ends too", H + "\n1 C:\\a\n", UninstallRead::Read, 0, {}, {{{1, "C:\\a"}}}},
    {"spaces and a second space stay in the path",
     H + "\r\n1 C:\\My Docs\\a  b \r\n",
     UninstallRead::Read,
     0,
     {},
     {{{1, "C:\\My Docs\\a  b "}}}},
    {"any decimal kind",
     H + "\r\n12 x\r\n-3 y\r\n",
     UninstallRead::Read,
     0,
     {},
     {{{12, "x"}, {-3, "y"}}}},
    {"cut entry", H + "\r\n1 C:\\a\r\n1 C:\\Prog", UninstallRead::Read, 0, {3}, {{{1, "C:\\a"}}}},
    {"cut after the CR", H + "\r\n1 C:\\a\r", UninstallRead::Read, 0, {2}, {{}}},
    {"cut header", H + "\r\n1 C:\\a\r\n<UnInst", UninstallRead::Read, 0, {3}, {{{1, "C:\\a"}}}},
    {"entry before any header", "1 C:\\a\r\n", UninstallRead::Malformed, 1, {}, {}},
    {"blank line", H + "\r\n\r\n1 C:\\a\r\n", UninstallRead::Malformed, 2, {}, {{}}},
    {"no kind", H + "\r\nC:\\a\r\n", UninstallRead::Malformed, 2, {}, {{}}},
    {"kind without a path", H + "\r\n1\r\n", UninstallRead::Malformed, 2, {}, {{}}},
    {"kind and an empty path", H + "\r\n1 \r\n", UninstallRead::Malformed, 2, {}, {{}}},
    {"kind glued to the path", H + "\r\n1C:\\a\r\n", UninstallRead::Malformed, 2, {}, {{}}},
    {"kind out of range", H + "\r\n99999999999 a\r\n", UninstallRead::Malformed, 2, {}, {{}}},
    {"CR inside a line", H + "\r\n1 C:\\a\rb\r\n", UninstallRead::Malformed, 2, {}, {{}}},
    {"NUL inside a line",
     H + "\r\n1 C:\\a" + std::string(1, '\0') + "b\r\n",
     UninstallRead::Malformed,
     2,
     {},
     {{}}},
    {"header spelt otherwise", "<UnInstall Information>\r\n", UninstallRead::Malformed, 1, {}, {}},
    {"cut line closed by the next block",
     H + "\r\n1 a\r\n<UnIn\r\n" + H + "\r\n2 b\r\n",
     UninstallRead::Read,
     0,
     {3},
     {{{1, "a"}}, {{2, "b"}}}},
    {"cut after a CR, closed by the next block",
     H + "\r\n1 a\r\r\n" + H + "\r\n",
     UninstallRead::Read,
     0,
     {2},
     {{}, {}}},
    {"bad line after good blocks",
     H + "\r\n1 a\r\n" + H + "\r\n2 b\r\nrubbish\r\n",
     UninstallRead::Malformed,
     5,
     {},
     {{{1, "a"}}, {{2, "b"}}}},
};

TEST_P(UninstallReaderTest, TextCases) {
    for (const auto& c : kCases) {
        // All cases share one test, so the name has to be attached to each failure. The checks in
        // the loop are EXPECT, which lets the remaining cases run after one fails.
        SCOPED_TRACE(c.name);
        UninstallFileText text;
        UninstallReadResult result = ParseUninstallText(c.text, &text);
        EXPECT_EQ(result.status, c.status) << result.error;
        EXPECT_EQ(result.errorLine, c.errorLine);
        if (c.status == UninstallRead::Malformed) {
            EXPECT_EQ(result.error.rfind("line " + std::to_string(c.errorLine) + ": ", 0), 0u)
                << result.error;
        }
        EXPECT_EQ(text.cutLines, c.cutLines);
        EXPECT_EQ(Flatten(text), c.blocks);
    }
}

PG_ON_BOTH_STACKS(UninstallReaderTest);

// Read from a file, the text goes through in pieces: lines that straddle the pieces, a cut
// last line and a committed run's header come out as when the text is parsed whole.
TEST_F(UninstallReaderTest, AFileReadInPiecesGivesWhatItsWholeTextGives) {
    // This header differs from H in that its block comes back with committed set; the block under
    // H further down must not have it.
    std::string text = std::string(kCommittedRunHeader) + "\r\n";
    for (int i = 0; i < 3000; ++i) {
        if (i == 1700) text += H + "\r\n";
        // Names of 0 to 96 letters and a mix of LF and CR LF shift the line ends, so piece borders
        // fall at varied places within lines. Kinds run from 0 to 4.
        text += std::to_string(i % 5) + " C:\\Program Files\\" + std::string(i % 97, 'x') +
                "\\file " + std::to_string(i) + ".gif" + (i % 3 == 0 ? "\n" : "\r\n");
    }
    // No line end, so this must be reported as cut and must not become an entry of the second
    // block.
    text += "1 C:\\cut";
    WriteHostFile(host("C:\\PG.UNI"), text);

    UninstallFileText whole, pieces;
    // The text parsed in one go is the reference. The counts below are checked as well, since two
    // equal results could both be wrong.
    ASSERT_EQ(ParseUninstallText(text, &whole).status, UninstallRead::Read);
    UninstallReadResult read = ReadUninstallFile("C:\\PG.UNI", &pieces);
    ASSERT_EQ(read.status, UninstallRead::Read) << read.error;
    EXPECT_EQ(Flatten(pieces), Flatten(whole));
    ASSERT_EQ(pieces.blocks.size(), 2u);
    EXPECT_TRUE(pieces.blocks[0].committed);
    EXPECT_FALSE(pieces.blocks[1].committed);
    EXPECT_EQ(pieces.blocks[0].entries.size(), 1700u);
    EXPECT_EQ(pieces.blocks[1].entries.size(), 1300u);
    EXPECT_EQ(pieces.cutLines, (std::vector<int>{3003}));
    // The last full entry, just before the cut, must be whole: 2999 % 97 = 89 letters in its
    // folder name.
    EXPECT_EQ(pieces.blocks[1].entries.back().path,
              "C:\\Program Files\\" + std::string(2999 % 97, 'x') + "\\file 2999.gif");
}

}  // namespace
}  // namespace pg::test
