// The uninstall file among other writers and after a writer that was killed: each write lands
// at the end of the file as it then is, what others append is never overwritten or cut away,
// and every block starts on a line of its own.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "journal/uninstall_file.h"
#include "platform/testing.h"
#include "platform/win32.h"
#include "tests/completion/completion_support.h"
#include "tests/support/machine_fixture.h"

namespace pg::test {
namespace {

const std::string kHeader = "<UnInstall Infomation>";

volatile sig_atomic_t g_otherStop = 0;

// Another program appending numbered lines ("9 other <n>") to a file until it is stopped. It
// is stopped between two writes, never in one: a kill can cut a write short where it crosses
// a page of the file (the kernel looks for a fatal signal between pages), and the torn last
// line would be the test's, not the uninstall file's.
class OtherWriter {
  public:
    explicit OtherWriter(const std::string& hostPath) {
        child_ = fork();
        if (child_ == 0) {
            signal(SIGTERM, [](int) { g_otherStop = 1; });
            const int fd = open(hostPath.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            for (long n = 0; fd >= 0 && !g_otherStop; ++n) {
                const std::string line = "9 other " + std::to_string(n) + "\r\n";
                if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
                    _exit(1);
            }
            _exit(fd >= 0 ? 0 : 1);
        }
    }
    ~OtherWriter() { Stop(); }
    void Stop() {
        if (child_ <= 0) return;
        kill(child_, SIGTERM);
        int status = 0;
        waitpid(child_, &status, 0);
        child_ = 0;
    }

  private:
    pid_t child_ = 0;
};

// What a file of blocks holds, line by line.
struct Lines {
    int headers = 0;
    std::set<long> others;            // the other writer's numbers
    long othersSeen = 0;              // its lines, duplicates counted
    std::multiset<std::string> ours;  // our entry lines
    std::vector<std::string> bad;     // anything else
    // Empty lines: a block starts with a line end of its own when the file ends mid-line, and
    // another writer's line may be caught half-written when that is looked at.
    int empty = 0;
};

Lines ReadLines(const std::string& bytes) {
    Lines lines;
    std::istringstream in(bytes);
    std::string line;
    while (std::getline(in, line, '\n')) {
        if (line == "\r") {
            ++lines.empty;
            continue;
        }
        if (line.empty() || line.back() != '\r') {
            lines.bad.push_back(line);
            continue;
        }
        line.pop_back();
        if (line == kHeader) {
            ++lines.headers;
        } else if (line.rfind("9 other ", 0) == 0) {
            lines.others.insert(std::stol(line.substr(8)));
            ++lines.othersSeen;
        } else if (line.rfind("1 D:\\Tools\\", 0) == 0) {
            lines.ours.insert(line);
        } else {
            lines.bad.push_back(line);
        }
    }
    return lines;
}

// The other writer's lines are all there, each once, none lost: 0 to its last number.
void ExpectEveryOtherLine(const Lines& lines) {
    ASSERT_FALSE(lines.others.empty());
    EXPECT_EQ(lines.othersSeen, static_cast<long>(lines.others.size()));
    EXPECT_EQ(*lines.others.begin(), 0);
    EXPECT_EQ(*lines.others.rbegin() + 1, static_cast<long>(lines.others.size()))
        << "lines of the other writer were overwritten or cut away";
}

class UninstallAppendTest : public pg::test::OnBothStacksOf<MachineTest> {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        AddDrive(root(), 'D', tmp() + "/drive_d");
        MakeHostDirs(host("D:\\Tools"));
        WriteHostFile(UniFile(), "");
    }
    std::string UniFile() { return host("D:\\Tools\\PG.UNI"); }

    // A journal of about 200 KB: many writes.
    static void Fill(RunJournal& journal, int block) {
        for (int k = 0; k < 1000; ++k)
            journal.Push(JOURNAL_FILE, "D:\\Tools\\" + std::to_string(block) + "-" +
                                           std::to_string(k) + std::string(180, 'q'));
    }
    void WaitForOtherLines() {
        while (ReadHostFile(UniFile()).empty()) std::this_thread::yield();
    }
};

TEST_P(UninstallAppendTest, WritesOfAnotherProgramMeanwhileAreKept) {
    OtherWriter other(UniFile());
    WaitForOtherLines();
    constexpr int kBlocks = 12;
    for (int block = 0; block < kBlocks; ++block) {
        RunJournal journal;
        Fill(journal, block);
        ASSERT_EQ(WriteUninstallFile("D:\\Tools", &journal.head), 1);
    }
    other.Stop();
    const Lines lines = ReadLines(ReadHostFile(UniFile()));
    EXPECT_TRUE(lines.bad.empty()) << lines.bad.size() << " torn lines, first: " << lines.bad[0];
    EXPECT_EQ(lines.headers, kBlocks);
    EXPECT_EQ(lines.ours.size(), static_cast<std::size_t>(kBlocks * 1000));
    ExpectEveryOtherLine(lines);
}

// Another program's lines, "9 other <first>" to "9 other <first + count - 1>", appended through
// a descriptor of its own.
void AppendOtherLines(const std::string& hostPath, long first, long count) {
    const int fd = open(hostPath.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (long n = first; n < first + count; ++n) {
        const std::string line = "9 other " + std::to_string(n) + "\r\n";
        ASSERT_EQ(write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }
    close(fd);
}

// A write fails part way after another program appended between our writes: the bytes of ours
// that others wrote after stay (taking them back would cut the others' lines away), and the next
// block starts on a line of its own. The other program comes in before our 5th and 8th writes,
// and the 10th fails.
TEST_P(UninstallAppendTest, AFailureAfterOthersAppendedLeavesTheirLinesAndThePartialBlock) {
    RunJournal journal;
    Fill(journal, 0);
    AppendOtherLines(UniFile(), 0, 3);
    pg::faults::BeforeNth("WriteFile", 5, [this] { AppendOtherLines(UniFile(), 3, 40); });
    pg::faults::BeforeNth("WriteFile", 8, [this] { AppendOtherLines(UniFile(), 43, 40); });
    pg::faults::FailNth("WriteFile", 10, ERROR_DISK_FULL);
    EXPECT_EQ(WriteUninstallFile("D:\\Tools", &journal.head), 0);
    pg::faults::Reset();
    const std::string bytes = ReadHostFile(UniFile());
    const std::size_t header = bytes.find(kHeader);
    ASSERT_NE(header, std::string::npos) << "the partial block was taken back";
    ASSERT_NE(bytes.find("9 other 3\r\n", header), std::string::npos);
    ASSERT_NE(bytes.find("9 other 43\r\n", header), std::string::npos);
    // Ours both before and after each of the others' runs: the writes went on after they came.
    EXPECT_NE(bytes.find("1 D:\\Tools\\", bytes.find("9 other 82\r\n")), std::string::npos);
    const Lines partial = ReadLines(bytes);
    EXPECT_TRUE(partial.bad.empty()) << partial.bad.size() << " torn lines";
    EXPECT_EQ(partial.headers, 1);
    EXPECT_GT(partial.ours.size(), 0u);
    EXPECT_LT(partial.ours.size(), 1000u);
    ExpectEveryOtherLine(partial);
    EXPECT_EQ(partial.others.size(), 83u);

    // The journal was kept; written again, it makes a whole block of its own.
    ASSERT_EQ(WriteUninstallFile("D:\\Tools", &journal.head), 1);
    const std::string after = ReadHostFile(UniFile());
    ASSERT_EQ(after.compare(0, bytes.size(), bytes), 0);
    const std::string added = after.substr(bytes.size());
    const std::string expectedStart =
        (bytes.back() == '\n' ? "" : "\r\n") + kHeader + "\r\n1 D:\\Tools\\";
    EXPECT_EQ(added.compare(0, expectedStart.size(), expectedStart), 0) << added.substr(0, 60);
    EXPECT_EQ(ReadLines(added).ours.size(), 1000u);
    EXPECT_EQ(pg::counters::OpenFileHandles(), 0);
}

// A writer killed mid-line leaves the last line unfinished: the next block still begins on a
// line of its own, so its header is not read as part of that line.
TEST_P(UninstallAppendTest, ABlockCutMidLineIsFollowedByAHeaderOnItsOwnLine) {
    const std::string cases[] = {
        kHeader + "\r\n1 D:\\Tools\\a.gif\r\n1 D:\\Tools\\Sam",  // cut inside a line
        kHeader + "\r\n1 D:\\Tools\\a.gif\r",                    // cut between CR and LF
        "<UnInst",                                               // cut inside the header
    };
    for (const auto& cut : cases) {
        WriteHostFile(UniFile(), cut);
        RunJournal journal;
        journal.Push(JOURNAL_FILE, "D:\\Tools\\b.txt");
        ASSERT_EQ(WriteUninstallFile("D:\\Tools", &journal.head), 1);
        EXPECT_EQ(ReadHostFile(UniFile()), cut + "\r\n" + kHeader + "\r\n1 D:\\Tools\\b.txt\r\n")
            << cut;
    }
}

// Nobody else wrote: a failed write takes back exactly this call's bytes, also when the file
// ends mid-line and the block began with a line end of its own.
TEST_P(UninstallAppendTest, AFailureTakesBackOnlyOurBytes) {
    const std::string cut = kHeader + "\r\n1 D:\\Tools\\Sam";
    WriteHostFile(UniFile(), cut);
    RunJournal journal;
    Fill(journal, 0);
    pg::faults::FailNth("WriteFile", 3, ERROR_DISK_FULL);
    EXPECT_EQ(WriteUninstallFile("D:\\Tools", &journal.head), 0);
    pg::faults::Reset();
    EXPECT_EQ(ReadHostFile(UniFile()), cut);
    EXPECT_EQ(pg::counters::OpenFileHandles(), 0);
}

PG_ON_BOTH_STACKS(UninstallAppendTest);

}  // namespace
}  // namespace pg::test
