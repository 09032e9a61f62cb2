// Named mutexes: a name is one object on the machine, whoever opens it, until its first
// holder lets go; the lock file is never reached through a link.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/testing.h"
#include "platform/win32.h"
#include "tests/support/machine_fixture.h"

namespace pg::test {
namespace {

class MutexTest : public pg::test::OnBothStacksOf<MachineTest> {};

struct Opened {
    HANDLE handle;
    DWORD error;
};

Opened Open(const char* name) {
    SetLastError(12345);
    HANDLE handle = CreateMutexA(nullptr, FALSE, name);
    return {handle, GetLastError()};
}

TEST_P(MutexTest, ANameIsOneObjectUntilItsFirstHolderClosesIt) {
    Opened first = Open("Pelm Test");
    ASSERT_NE(first.handle, nullptr);
    EXPECT_EQ(first.error, 0u);

    // Again by the same name, also in the global namespace: the same object.
    for (const char* name : {"Pelm Test", "Global\\Pelm Test", "Local\\Pelm Test"}) {
        Opened again = Open(name);
        ASSERT_NE(again.handle, nullptr) << name;
        EXPECT_EQ(again.error, static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << name;
        EXPECT_TRUE(CloseHandle(again.handle));
    }
    Opened other = Open("Pelm Other");
    EXPECT_EQ(other.error, 0u);
    EXPECT_TRUE(CloseHandle(other.handle));

    EXPECT_TRUE(CloseHandle(first.handle));
    Opened afterwards = Open("Pelm Test");
    EXPECT_EQ(afterwards.error, 0u);
    EXPECT_TRUE(CloseHandle(afterwards.handle));
    EXPECT_FALSE(CloseHandle(afterwards.handle));
}

TEST_P(MutexTest, AnotherProcessSeesTheNameAndADeadOneHoldsNothing) {
    Opened mine = Open("Pelm Test");
    ASSERT_EQ(mine.error, 0u);
    auto childSees = [] {
        pid_t pid = fork();
        if (pid == 0) {
            Opened theirs = Open("Pelm Test");
            _exit(theirs.handle == nullptr ? 2 : theirs.error == ERROR_ALREADY_EXISTS ? 1 : 0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(childSees(), 1);
    CloseHandle(mine.handle);

    // A child that takes the name and dies without closing it leaves it free.
    pid_t pid = fork();
    if (pid == 0) {
        Open("Pelm Test");
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    Opened next = Open("Pelm Test");
    EXPECT_EQ(next.error, 0u);
    CloseHandle(next.handle);
}

TEST_P(MutexTest, NamesAndLinksThatCannotBeTaken) {
    // An unnamed mutex is the process's own.
    Opened unnamed = Open(nullptr);
    ASSERT_NE(unnamed.handle, nullptr);
    EXPECT_EQ(unnamed.error, 0u);
    EXPECT_EQ(Open("").error, 0u);
    CloseHandle(unnamed.handle);

    for (const char* name : {"a\\b", "Global\\a\\b", "../escape", "Global\\"}) {
        Opened refused = Open(name);
        EXPECT_EQ(refused.handle, nullptr) << name;
        EXPECT_EQ(refused.error, static_cast<DWORD>(ERROR_PATH_NOT_FOUND)) << name;
    }
    EXPECT_EQ(Open(std::string(300, 'n').c_str()).error,
              static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));

    // A link planted where the lock file goes is not followed, and its target stays as it was.
    WriteHostFile(tmp() + "/outside", "kept");
    ASSERT_EQ(symlink((tmp() + "/outside").c_str(), (root() + "/Planted.mutex").c_str()), 0);
    Opened planted = Open("Planted");
    EXPECT_EQ(planted.handle, nullptr);
    EXPECT_NE(planted.error, 0u);
    EXPECT_EQ(ReadHostFile(tmp() + "/outside"), "kept");
}

// The lock is taken on a descriptor opened for reading only: a lock file that this user may
// not write (one root made in an earlier run) is taken as well, and one this process makes is
// readable by everyone whatever the umask, so that every user can take it after it.
TEST_P(MutexTest, ALockFileIsTakenWithoutWriteAccessAndMadeReadableByEveryone) {
    const mode_t umaskBefore = umask(077);
    Opened made = Open("Pelm Made");
    umask(umaskBefore);
    ASSERT_NE(made.handle, nullptr);
    struct stat st {};
    ASSERT_EQ(stat((root() + "/Pelm Made.mutex").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    CloseHandle(made.handle);

    const std::string readOnly = root() + "/Pelm Read Only.mutex";
    WriteHostFile(readOnly, "");
    chmod(readOnly.c_str(), 0444);
    Opened first = Open("Pelm Read Only");
    ASSERT_NE(first.handle, nullptr);
    EXPECT_EQ(first.error, 0u);
    Opened second = Open("Pelm Read Only");
    ASSERT_NE(second.handle, nullptr);
    EXPECT_EQ(second.error, static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    CloseHandle(second.handle);
    CloseHandle(first.handle);
}

// Only a regular file serves as a lock: a folder or a pipe at its name is refused at once (a
// pipe's open does not wait for a writer), and left as it was.
TEST_P(MutexTest, AnythingButARegularFileAtTheLockNameIsRefused) {
    std::filesystem::create_directory(root() + "/Pelm Folder.mutex");
    ASSERT_EQ(mkfifo((root() + "/Pelm Pipe.mutex").c_str(), 0644), 0);
    for (const char* name : {"Pelm Folder", "Global\\Pelm Pipe"}) {
        Opened refused = Open(name);
        EXPECT_EQ(refused.handle, nullptr) << name;
        EXPECT_EQ(refused.error, static_cast<DWORD>(ERROR_ACCESS_DENIED)) << name;
    }
    EXPECT_TRUE(HostIsDir(root() + "/Pelm Folder.mutex"));
}

PG_ON_BOTH_STACKS(MutexTest);

}  // namespace
}  // namespace pg::test
