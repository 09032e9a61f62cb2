// The uninstall file: the bytes of each block, appending, and what a failure leaves.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "journal/uninstall_file.h"
#include "platform/testing.h"
#include "platform/win32.h"
#include "tests/completion/completion_support.h"
#include "tests/support/machine_fixture.h"

namespace pg::test {
namespace {

// Calls WriteUninstallFile on journals built entry by entry, then compares the return value, the
// bytes of PG.UNI and what remains of the journal. Success returns 1, adds one header and the
// entries, last pushed first, at the end of the file, and leaves the journal at its sentinel.
// Failure returns 0 and leaves the entries with the caller, who may pass the same journal again.
// Both suites share the setup in UninstallFileTestFixture: UninstallFileTest takes the stack as
// its parameter, FailedStepTest the step that fails.
const std::string kHeaderLine = "<UnInstall Infomation>\r\n";

class UninstallFileTestFixture : public MachineTest {
  protected:
    // The folder has to exist before any test runs, because the writer creates PG.UNI but not the
    // folder around it; AMissingTargetFolderCreatesNothingAndKeepsTheJournal relies on that with
    // D:\Gone.
    void SetUp() override {
        MachineTest::SetUp();
        AddDrive(root(), 'D', tmp() + "/drive_d");
        MakeHostDirs(host("D:\\Tools"));
    }
    // Host path of the file, for the host helpers; WriteUninstallFile itself is given the Windows
    // folder and adds the file name.
    std::string UniFile() { return host("D:\\Tools\\PG.UNI"); }
};

// The cases of this fixture run on both stacks.
class UninstallFileTest : public pg::test::OnBothStacksOf<UninstallFileTestFixture> {};

// The journal of the worked example, pushed in the order the run records it.
void RecordWorkedExample(RunJournal& journal) {
    // The folder is pushed before the file inside it. Since the writer goes from the newest entry
    // back, a.gif comes out above Samples, so reading from the top meets the content before its
    // folder.
    journal.Push(JOURNAL_DIRECTORY, "D:\\Tools\\Samples");
    journal.Push(JOURNAL_FILE, "D:\\Tools\\Samples\\a.gif");
    journal.Push(JOURNAL_DLL, "C:\\WINDOWS\\SYSTEM\\demo.dll");
    journal.Push(JOURNAL_FILE, "C:\\WINDOWS\\Start Menu\\Programs\\Demo\\Readme File.lnk");
}

// Kinds appear as digits: 1 file, 2 directory, 4 DLL. With line ends the lines take 24 + 55 + 30 +
// 26 + 20 = 155 bytes, the size the first run is checked for.
const std::string kWorkedExample =
    "<UnInstall Infomation>\r\n"
    "1 C:\\WINDOWS\\Start Menu\\Programs\\Demo\\Readme File.lnk\r\n"
    "4 C:\\WINDOWS\\SYSTEM\\demo.dll\r\n"
    "1 D:\\Tools\\Samples\\a.gif\r\n"
    "2 D:\\Tools\\Samples\r\n";

TEST_P(UninstallFileTest, WorkedExampleThenASecondRunAppendsItsBlock) {
    RunJournal first;
    RecordWorkedExample(first);
    ASSERT_EQ(WriteUninstallFile("D:\\Tools", &first.head), 1);
    std::string bytes = ReadHostFile(UniFile());
    EXPECT_EQ(bytes.size(), 155u);
    EXPECT_EQ(bytes, kWorkedExample);
    EXPECT_TRUE(first.AtSentinel());  // consumed: every entry freed (ASan checks the frees)

    RunJournal second;
    second.Push(JOURNAL_FILE, "D:\\Tools\\b.txt");
    ASSERT_EQ(WriteUninstallFile("D:\\Tools", &second.head), 1);
    bytes = ReadHostFile(UniFile());
    // 155 bytes of the first block, 24 of the second header and 18 of its one line make 197. The
    // second header follows directly, with no blank line, because the first block ended in a line
    // end.
    EXPECT_EQ(bytes.size(), 197u);
    EXPECT_EQ(bytes, kWorkedExample + kHeaderLine + "1 D:\\Tools\\b.txt\r\n");
    EXPECT_TRUE(second.AtSentinel());
    EXPECT_EQ(pg::counters::OpenFileHandles(), 0);
}

TEST_P(UninstallFileTest, EveryLineIsWrittenAsRecorded) {
    // Kinds outside 1 to 4 in decimal, a path with spaces and both separators, and a path
    // far longer than any path buffer: each byte for byte after the single space.
    const std::string longPath = "D:\\Tools\\" + std::string(1200, 'x') + "\\end.txt";
    RunJournal journal;
    journal.Push(7, "D:\\Tools\\odd kind");
    journal.Push(-12, "D:/Tools/mixed\\sep arators/ and  two spaces ");
    journal.Push(JOURNAL_FONT, longPath);
    // Bytes above 0x7F must come through without any character set conversion. Each hex escape is
    // followed by a character that is not a hex digit, otherwise the compiler would take that
    // character into the escape.
    journal.Push(1234567890, "D:\\Tools\\caf\xE9 \x80.txt");
    ASSERT_EQ(WriteUninstallFile("D:\\Tools", &journal.head), 1);
    EXPECT_EQ(ReadHostFile(UniFile()), kHeaderLine +
                                           "1234567890 D:\\Tools\\caf\xE9 \x80.txt\r\n"
                                           "3 " +
                                           longPath +
                                           "\r\n"
                                           "-12 D:/Tools/mixed\\sep arators/ and  two spaces \r\n"
                                           "7 D:\\Tools\\odd kind\r\n");
}

TEST_P(UninstallFileTest, ALargeJournalIsWrittenWholeAndInOrder) {
    RunJournal journal;
    std::string expected;
    for (int k = 0; k < 4000; ++k) {
        // The name part runs from 0 to 249 letters, so line ends fall at many different offsets in
        // the output, about 585 KB in all. At k = 0, 250 and so on it is empty and the path ends
        // in a backslash, which must be kept.
        std::string path = "D:\\Tools\\Dir " + std::to_string(k) + "\\" + std::string(k % 250, 'n');
        journal.Push(k % 2 == 0 ? JOURNAL_FILE : JOURNAL_DIRECTORY, path);
        // Each new line goes in front of the earlier ones, which gives the newest-first order of
        // the file.
        expected = (k % 2 == 0 ? "1 " : "2 ") + path + "\r\n" + expected;
    }
    ASSERT_EQ(WriteUninstallFile("D:\\Tools", &journal.head), 1);
    EXPECT_EQ(ReadHostFile(UniFile()), kHeaderLine + expected);
    EXPECT_TRUE(journal.AtSentinel());
}

// A journal with no entries is still a successful run and leaves a block. This differs from a null
// head, which returns 0 and writes no header.
TEST_P(UninstallFileTest, OnlyTheSentinelGivesTheHeaderAlone) {
    RunJournal journal;
    ASSERT_EQ(WriteUninstallFile("D:\\Tools", &journal.head), 1);
    EXPECT_EQ(ReadHostFile(UniFile()), kHeaderLine);
    EXPECT_TRUE(journal.AtSentinel());
    // A rollback afterwards finds nothing to undo.
    EXPECT_EQ(RollbackJournal(&journal.head), 1);
    EXPECT_EQ(ReadHostFile(UniFile()), kHeaderLine);
}

TEST_P(UninstallFileTest, ANullHeadOpensTheFileAndWritesNothing) {
    JournalEntry* head = nullptr;
    EXPECT_EQ(WriteUninstallFile("D:\\Tools", &head), 0);
    ASSERT_TRUE(HostExists(UniFile()));  // created all the same, empty
    EXPECT_EQ(ReadHostFile(UniFile()), "");
    EXPECT_EQ(head, nullptr);

    // Same call on a file that already has content: opening it must not truncate it.
    WriteHostFile(UniFile(), kWorkedExample);
    EXPECT_EQ(WriteUninstallFile("D:\\Tools", &head), 0);
    EXPECT_EQ(ReadHostFile(UniFile()), kWorkedExample);
    EXPECT_EQ(pg::counters::OpenFileHandles(), 0);
}

TEST_P(UninstallFileTest, AMissingTargetFolderCreatesNothingAndKeepsTheJournal) {
    RunJournal journal;
    RecordWorkedExample(journal);
    // The pointer and the entries are both checked later: an equal pointer alone would not show a
    // change further down the list, and equal entries alone would not show a rebuilt one.
    JournalEntry* before = journal.head;
    Entries entries = journal.Entries();
    EXPECT_EQ(WriteUninstallFile("D:\\Gone", &journal.head), 0);
    EXPECT_FALSE(HostExists(host("D:\\Gone")));
    EXPECT_EQ(journal.head, before);
    EXPECT_EQ(journal.Entries(), entries);
}

TEST_P(UninstallFileTest, AReadOnlyFileIsLeftAsItWasWithTheJournal) {
    WriteHostFile(UniFile(), kWorkedExample);
    // Set only after the content is in place, since the attribute needs an existing file. The open
    // for writing is then refused, so nothing is appended.
    ASSERT_TRUE(SetFileAttributesA("D:\\Tools\\PG.UNI", FILE_ATTRIBUTE_READONLY));
    RunJournal journal;
    journal.Push(JOURNAL_FILE, "D:\\Tools\\b.txt");
    Entries entries = journal.Entries();
    EXPECT_EQ(WriteUninstallFile("D:\\Tools", &journal.head), 0);
    EXPECT_EQ(ReadHostFile(UniFile()), kWorkedExample);
    EXPECT_EQ(journal.Entries(), entries);
    EXPECT_EQ(pg::counters::OpenFileHandles(), 0);
}

TEST_P(UninstallFileTest, ATargetFolderTooLongForThePathIsRefused) {
    // 293 characters leave no room for "\PG.UNI" and the terminator in 300.
    std::string folder = "D:\\" + std::string(290, 'f');
    ASSERT_EQ(folder.size(), 293u);
    RunJournal journal;
    journal.Push(JOURNAL_FILE, "D:\\Tools\\b.txt");
    // The entry's own path is short, so only the folder can cause the refusal. Entry paths have no
    // such limit: EveryLineIsWrittenAsRecorded writes one of 1217 characters.
    EXPECT_EQ(WriteUninstallFile(folder.c_str(), &journal.head), 0);
    EXPECT_EQ(journal.Entries().size(), 1u);
}

// A step that fails part-way: the file is put back to its length before the call, so the
// uninstaller never meets a torn block, and the journal is kept whole for the caller.
struct StepFault {
    const char* name;
    const char* call;
    // Counted from 1: with WriteFile and 2, the first write succeeds and the second fails, so
    // bytes are already in the file when the error comes.
    int nth;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// StepFault; failure messages then show the step's name.
void PrintTo(const StepFault& c, std::ostream* os) {
    *os << c.name;
}

// Built on the plain fixture because a GoogleTest suite has a single parameter type, and here that
// is StepFault.
class FailedStepTest : public UninstallFileTestFixture,
                       public ::testing::WithParamInterface<StepFault> {};

TEST_P(FailedStepTest, LeavesTheFileAsBeforeAndTheJournalUntouched) {
    WriteHostFile(UniFile(), kWorkedExample);
    RunJournal journal;
    // The size matters to the FifthWrite case: if the block went out in fewer than five writes,
    // the fault would never strike and the call would return 1.
    for (int k = 0; k < 600; ++k)  // about 120 KB: several writes
        journal.Push(JOURNAL_FILE, "D:\\Tools\\" + std::string(190, 'p') + std::to_string(k));
    JournalEntry* before = journal.head;
    Entries entries = journal.Entries();

    pg::faults::FailNth(GetParam().call, GetParam().nth, ERROR_DISK_FULL);
    EXPECT_EQ(WriteUninstallFile("D:\\Tools", &journal.head), 0);
    // The fault must be cleared before the second attempt below, which has to run undisturbed.
    pg::faults::Reset();

    EXPECT_EQ(ReadHostFile(UniFile()), kWorkedExample);
    EXPECT_EQ(journal.head, before);
    EXPECT_EQ(journal.Entries(), entries);

    // The same journal goes out whole on the next try.
    ASSERT_EQ(WriteUninstallFile("D:\\Tools", &journal.head), 1);
    std::string bytes = ReadHostFile(UniFile());
    EXPECT_EQ(bytes.compare(0, kWorkedExample.size(), kWorkedExample), 0);
    EXPECT_EQ(bytes.compare(kWorkedExample.size(), kHeaderLine.size(), kHeaderLine), 0);
    // Each line has 2 bytes of kind and space, 9 of "D:\Tools\", 190 letters and 2 of line end,
    // plus the digits of k: 10 numbers have one, 90 have two, 500 have three. That is 121800 +
    // 1690 = 123490 bytes after the old content and the header.
    EXPECT_EQ(bytes.size(), kWorkedExample.size() + kHeaderLine.size() + 600 * (2 + 9 + 190 + 2) +
                                10 * 1 + 90 * 2 + 500 * 3);
    EXPECT_TRUE(journal.AtSentinel());
}

// Length fails around the size query, Close after the whole block was written; even then the block
// must be gone afterwards. The names become part of the test names, so they may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Steps, FailedStepTest,
                         ::testing::Values(StepFault{"FirstWrite", "WriteFile", 1},
                                           StepFault{"SecondWrite", "WriteFile", 2},
                                           StepFault{"FifthWrite", "WriteFile", 5},
                                           StepFault{"Length", "GetFileSize", 1},
                                           StepFault{"Close", "CloseHandle", 1}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_P(UninstallFileTest, NoHandleIsLeftOpenAfterAFailedWrite) {
    RunJournal journal;
    journal.Push(JOURNAL_FILE, "D:\\Tools\\b.txt");
    // The journal is one short line, so the very first write is the one to fail. PG.UNI did not
    // exist before, and the failed call leaves it at length 0 rather than deleting it.
    pg::faults::FailNth("WriteFile", 1, ERROR_DISK_FULL);
    EXPECT_EQ(WriteUninstallFile("D:\\Tools", &journal.head), 0);
    EXPECT_EQ(pg::counters::OpenFileHandles(), 0);
    EXPECT_EQ(ReadHostFile(UniFile()), "");  // created by the open, emptied again
}

PG_ON_BOTH_STACKS(UninstallFileTest);

}  // namespace
}  // namespace pg::test
