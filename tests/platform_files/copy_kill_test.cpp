// CopyFileA in a process that is killed part way: what stands under a copy's name is the old
// file or the whole new one, and the temporary files a killed process leaves are removed by
// the next copy into their folder, while those of live processes stay.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "platform/files/host_features.h"
#include "platform/files/host_files.h"
#include "platform/files/temp_files.h"
#include "platform/testing.h"
#include "platform/win32.h"
#include "tests/platform_files/files_helpers.h"
#include "tests/support/machine_fixture.h"

namespace pg::test {
namespace {

constexpr std::size_t kBigSize = std::size_t{24} << 20;  // several times the copy's chunk

std::string Pattern(std::size_t size, char salt) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + salt) >> 3);
    return bytes;
}

bool IsTemp(const std::string& name) {
    return name.rfind(".pgcopy-", 0) == 0;
}

// A process that ends at once: its id names no process any more once it is reaped.
long EndedProcessId() {
    pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return static_cast<long>(child);
}

class CopyKillTest : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        machine::UseUnnamedCopies(unnamed_);
        MakeHostDirs(host("C:\\Src"));
        MakeHostDirs(host("C:\\Dst"));
        source_ = Pattern(kBigSize, 7);
        WriteHostFile(host("C:\\Src\\big.bin"), source_);
        chmod(host("C:\\Src\\big.bin").c_str(), 0640);
        SetHostMTime(host("C:\\Src\\big.bin"), 1300000000);
        ASSERT_TRUE(SetFileAttributesA("C:\\Src\\big.bin", FILE_ATTRIBUTE_HIDDEN));
        WriteHostFile(host("C:\\Dst\\old.bin"), "the old file");
    }

    // A child that copies the big file again and again, to new names from first on and over
    // old.bin, until it is killed after the given time.
    void CopyUntilKilled(int first, std::chrono::microseconds life) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = first;; ++i) {
                const std::string name = "C:\\Dst\\new" + std::to_string(i) + ".bin";
                CopyFileA("C:\\Src\\big.bin", name.c_str(), TRUE);
                CopyFileA("C:\\Src\\big.bin", "C:\\Dst\\old.bin", FALSE);
            }
        }
        std::this_thread::sleep_for(life);
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
    }

    // The same child, killed at a point known to be inside a copy: at the entry of the nth
    // chunk of data it writes (counted over all its copies), where it tells us so and waits.
    void KillInsideCopy(int first, int nthChunk) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            faults::BeforeNth("CopyFileA.data", nthChunk, [&] {
                const char inside = 'c';
                if (write(ready[1], &inside, 1) != 1) _exit(1);
                for (;;) pause();
            });
            for (int i = first;; ++i) {
                const std::string name = "C:\\Dst\\new" + std::to_string(i) + ".bin";
                CopyFileA("C:\\Src\\big.bin", name.c_str(), TRUE);
                CopyFileA("C:\\Src\\big.bin", "C:\\Dst\\old.bin", FALSE);
            }
        }
        close(ready[1]);
        char inside = 0;
        const ssize_t got = read(ready[0], &inside, 1);
        close(ready[0]);
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_EQ(got, 1) << "the child ended before it reached chunk " << nthChunk;
        ASSERT_TRUE(WIFSIGNALED(status));
    }

    // Every name but a temporary one holds the whole copy with its mode, time and bits. The
    // new copies are checked once and removed again.
    void ExpectOnlyWholeCopies(int* temps) {
        for (const auto& name : HostNames(host("C:\\Dst"))) {
            const std::string path = host("C:\\Dst") + "/" + name;
            if (IsTemp(name)) {
                ++*temps;
                continue;
            }
            const std::string bytes = ReadHostFile(path);
            if (name == "old.bin" && bytes == "the old file") continue;
            EXPECT_EQ(bytes.size(), source_.size()) << name;
            EXPECT_TRUE(bytes == source_) << name << " is torn";
            EXPECT_EQ(HostMode(path) & 07777, 0640u) << name;
            EXPECT_EQ(HostMTime(path), 1300000000) << name;
            EXPECT_EQ(GetFileAttributesA(("C:\\Dst\\" + name).c_str()), FILE_ATTRIBUTE_HIDDEN)
                << name;
            if (name != "old.bin") unlink(path.c_str());
        }
    }

    void TearDown() override {
        machine::UseUnnamedCopies(true);
        MachineTest::TearDown();
    }

    std::string source_;
    bool unnamed_ = true;
};

// Copies written to unnamed files (where the file system has them) or to temporary names.
// Each way on both stacks.
class CopyKillBothWays : public CopyKillTest,
                         public ::testing::WithParamInterface<std::tuple<bool, Stack>> {
  protected:
    tuning::Switches Switches() const override { return std::get<1>(GetParam()).switches; }
    void SetUp() override {
        unnamed_ = std::get<0>(GetParam());
        CopyKillTest::SetUp();
    }
};

TEST_P(CopyKillBothWays, AKilledCopyLeavesTheOldFileOrTheWholeNewOne) {
    std::mt19937 random(20261218);
    int temps = 0;
    for (int round = 0; round < 12; ++round) {
        const auto life =
            std::chrono::microseconds(std::uniform_int_distribution<int>(2000, 40000)(random));
        CopyUntilKilled(round * 1000, life);
        ExpectOnlyWholeCopies(&temps);
    }
    // Kills that fall inside a copy by construction: before its first and last chunk, of a copy
    // to a new name and of one over old.bin (a copy is three chunks). A kill during a copy to a
    // temporary name leaves that name; an unnamed file leaves nothing.
    for (const int nthChunk : {1, 3, 4, 6, 8}) {
        SCOPED_TRACE("killed before chunk " + std::to_string(nthChunk));
        int inside = 0;
        KillInsideCopy(20000 + nthChunk * 1000, nthChunk);
        ExpectOnlyWholeCopies(&inside);
        if (!unnamed_) {
            EXPECT_GT(inside, 0) << "a copy killed part way left no temporary file";
        }
        temps += inside;
    }

    // The next copy into the folder takes away what the killed processes left.
    ASSERT_TRUE(CopyFileA("C:\\Src\\big.bin", "C:\\Dst\\after.bin", TRUE));
    for (const auto& name : HostNames(host("C:\\Dst"))) EXPECT_FALSE(IsTemp(name)) << name;
    EXPECT_EQ(ReadHostFile(host("C:\\Dst\\after.bin")), source_);
}

INSTANTIATE_TEST_SUITE_P(Copies, CopyKillBothWays, OnBothStacks(::testing::Values(true, false)),
                         [](const auto& p) {
                             return std::string(std::get<0>(p.param) ? "Unnamed"
                                                                     : "TemporaryName") +
                                    std::get<1>(p.param).name;
                         });

TEST_F(CopyKillTest, OnlyLeftoversOfEndedProcessesAreRemoved) {
    const long ended = EndedProcessId();
    const std::string dst = host("C:\\Dst");
    const std::string ours = machine::temp::NameBeside(dst + "/x", "pgcopy");
    const std::string oursName = ours.substr(ours.rfind('/') + 1);
    const std::string parent = std::to_string(static_cast<long>(getppid()));
    const std::string gone = std::to_string(ended);
    struct Case {
        std::string name;
        bool leftover;
    } cases[] = {
        {oursName, false},                           // this process, still writing
        {".pgcopy-" + gone + "-4242-0.tmp", true},   // an ended process
        {".pgcopy-" + gone + "-3.tmp", true},        // the older form of the name
        {".pgcopy-" + parent + "-1-0.tmp", true},    // a live id, given out again
        {".pgcopy-" + parent + "-3.tmp", false},     // older form, live id
        {".pgcopy-" + gone + "-4242-0.txt", false},  // not a name of ours
        {".pgcopy-" + gone + "-x-0.tmp", false},     // not a name of ours
        {".pgcopy-" + gone + "-1-2-3.tmp", false},   // not a name of ours
        {"pgcopy-" + gone + "-3.tmp", false},        // a user's file
        {".hive-" + gone + "-3.tmp", false},         // another kind of temporary
    };
    for (const auto& c : cases) {
        EXPECT_EQ(machine::temp::IsLeftover(c.name, "pgcopy"), c.leftover) << c.name;
        WriteHostFile(dst + "/" + c.name, "x");
    }
    WriteHostFile(host("C:\\Src\\a.txt"), "a");
    ASSERT_TRUE(CopyFileA("C:\\Src\\a.txt", "C:\\Dst\\a.txt", TRUE));
    for (const auto& c : cases) EXPECT_EQ(HostExists(dst + "/" + c.name), !c.leftover) << c.name;
    // The folder's names are read afresh: a removed leftover is not found any more.
    WIN32_FIND_DATAA found;
    const std::string removed = "C:\\Dst\\.pgcopy-" + gone + "-3.tmp";
    EXPECT_EQ(FindFirstFileA(removed.c_str(), &found), INVALID_HANDLE_VALUE);
}

}  // namespace
}  // namespace pg::test
