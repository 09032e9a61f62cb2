// The fault seam: by count, by path, always; reset; safe from several threads.
#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/testing.h"
#include "platform/win32.h"
#include "tests/support/machine_fixture.h"

namespace pg::test {
namespace {

class FaultTest : public pg::test::OnBothStacksOf<MachineTest> {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
            WriteHostFile(host("C:\\WINDOWS") + "/" + name, "x");
        }
    }
};

TEST_P(FaultTest, TheNthCallFailsWithTheGivenErrorAndTouchesNothing) {
    faults::FailNth("DeleteFileA", 2, ERROR_SHARING_VIOLATION);
    EXPECT_TRUE(DeleteFileA("C:\\WINDOWS\\a.txt"));
    EXPECT_FALSE(DeleteFileA("C:\\WINDOWS\\b.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_TRUE(HostExists(host("C:\\WINDOWS\\b.txt")));
    EXPECT_TRUE(DeleteFileA("C:\\WINDOWS\\b.txt"));  // once only
    EXPECT_TRUE(DeleteFileA("C:\\WINDOWS\\c.txt"));
}

TEST_P(FaultTest, OtherCallsAreNotCounted) {
    faults::FailNth("CreateDirectoryA", 1);
    EXPECT_TRUE(DeleteFileA("C:\\WINDOWS\\a.txt"));
    EXPECT_NE(GetFileAttributesA("C:\\WINDOWS\\b.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(CreateDirectoryA("C:\\WINDOWS\\New", nullptr));
    EXPECT_FALSE(HostExists(host("C:\\WINDOWS\\New")));
}

TEST_P(FaultTest, APathFailsInAnySpellingUntilReset) {
    faults::FailPath("CreateDirectoryA", "c:/windows/NEW");
    EXPECT_FALSE(CreateDirectoryA("C:\\WINDOWS\\New", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(CreateDirectoryA("C:\\WINDOWS\\new\\", nullptr));
    EXPECT_TRUE(CreateDirectoryA("C:\\WINDOWS\\Other", nullptr));
    faults::Reset();
    EXPECT_TRUE(CreateDirectoryA("C:\\WINDOWS\\New", nullptr));
}

TEST_P(FaultTest, AlwaysFailsEveryCallUntilReset) {
    faults::FailAlways("GetSystemDirectoryA");
    char buffer[300];
    for (int i = 0; i < 3; ++i) EXPECT_EQ(GetSystemDirectoryA(buffer, sizeof buffer), 0u);
    faults::Reset();
    EXPECT_EQ(GetSystemDirectoryA(buffer, sizeof buffer), 17u);
    EXPECT_FALSE(faults::ShouldFail("GetSystemDirectoryA"));
}

TEST_P(FaultTest, ACallOnTwoPathsMatchesEither) {
    faults::FailPath("CopyFileA", "C:\\WINDOWS\\copy.txt");
    EXPECT_FALSE(CopyFileA("C:\\WINDOWS\\a.txt", "C:\\WINDOWS\\copy.txt", TRUE));
    EXPECT_FALSE(CopyFileA("C:\\WINDOWS\\copy.txt", "C:\\WINDOWS\\z.txt", TRUE));
    EXPECT_TRUE(CopyFileA("C:\\WINDOWS\\a.txt", "C:\\WINDOWS\\z.txt", TRUE));
    EXPECT_FALSE(HostExists(host("C:\\WINDOWS\\copy.txt")));
}

// A misspelt name would set a fault that never fires and a test that proves nothing: every way
// of setting one refuses a name no platform call asks under, and sets nothing.
TEST_P(FaultTest, ANameNoCallAsksUnderIsRefused) {
    for (const char* name : {"CopyFile", "copyfilea", "CopyFileA ", "", "DeleteFileW"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(faults::FailNth(name, 1), std::invalid_argument);
        EXPECT_THROW(faults::FailPath(name, "C:\\WINDOWS\\z.txt"), std::invalid_argument);
        EXPECT_THROW(faults::FailAlways(name), std::invalid_argument);
    }
    EXPECT_TRUE(CopyFileA("C:\\WINDOWS\\a.txt", "C:\\WINDOWS\\z.txt", TRUE));
    EXPECT_TRUE(DeleteFileA("C:\\WINDOWS\\z.txt"));
    faults::FailAlways("CopyFileA");
    EXPECT_FALSE(CopyFileA("C:\\WINDOWS\\a.txt", "C:\\WINDOWS\\z.txt", TRUE));
}

// An action runs once, at the entry of the counted call and before it acts (here: it deletes
// the file the call is about to delete); it may set a fault of its own; a failure counted for
// the same call still fires on its own count.
TEST_P(FaultTest, AnActionRunsAtTheEntryOfTheNthCallOnly) {
    int runs = 0;
    faults::BeforeNth("DeleteFileA", 2, [&] {
        ++runs;
        EXPECT_TRUE(HostExists(host("C:\\WINDOWS\\b.txt")));  // the call has not acted yet
        std::remove(host("C:\\WINDOWS\\b.txt").c_str());
        faults::FailNth("DeleteFileA", 1, ERROR_SHARING_VIOLATION);
    });
    faults::FailNth("DeleteFileA", 3, ERROR_DISK_FULL);
    EXPECT_TRUE(DeleteFileA("C:\\WINDOWS\\a.txt"));
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(DeleteFileA("C:\\WINDOWS\\b.txt"));  // deleted by the action: not found
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // The third call: the failure counted from the start and the action's own one, together.
    EXPECT_FALSE(DeleteFileA("C:\\WINDOWS\\c.txt"));
    EXPECT_TRUE(HostExists(host("C:\\WINDOWS\\c.txt")));
    EXPECT_TRUE(DeleteFileA("C:\\WINDOWS\\c.txt"));
    EXPECT_EQ(runs, 1);
    EXPECT_THROW(faults::BeforeNth("DeleteFile", 1, [] {}), std::invalid_argument);
}

// The counted call fails exactly once however many threads make the calls.
TEST(FaultSeamThreads, TheNthCallFailsOnceAcrossThreads) {
    faults::Reset();
    faults::FailNth("GetFileSize", 250, 42);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 100; ++i) {
                if (faults::ShouldFail("GetFileSize", "C:\\x")) {
                    failures.fetch_add(1);
                    EXPECT_EQ(GetLastError(), 42u);
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 1);
    EXPECT_FALSE(faults::ShouldFail("GetFileSize"));
}

PG_ON_BOTH_STACKS(FaultTest);

}  // namespace
}  // namespace pg::test
