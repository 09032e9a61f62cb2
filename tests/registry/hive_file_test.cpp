// Hive files that are not ours to rewrite, and the files a rewrite makes beside them: real
// files, FIFOs and links in a fresh machine root.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/files/machine.h"
#include "platform/testing.h"
#include "platform/win32.h"
#include "tests/registry/reg_values.h"
#include "tests/support/machine_fixture.h"

namespace {

using pg::test::kShellFoldersKey;
using pg::test::ReadHostFile;
using pg::test::ReadValue;
using pg::test::Sz;
using pg::test::WriteHostFile;
using pg::test::WriteValue;

constexpr uid_t kOtherUser = 65534;  // nobody

struct stat LStat(const std::string& path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return st;
}

// The names in a folder that are neither the fresh layout's nor the test's own.
std::vector<std::string> TempFilesIn(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return names;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name.find(".tmp") != std::string::npos) names.push_back(name);
    }
    closedir(d);
    return names;
}

// A hive's worth of values, as a user's hive holds after years of use.
std::string BigUserHive(int values) {
    std::string text = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Many]\r\n";
    for (int i = 0; i < values; ++i)
        text += "\"Value" + std::to_string(i) + "\"=\"data " + std::to_string(i) + "\"\r\n";
    return text;
}

std::string Utf16(const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out.push_back(c);
        out.push_back('\0');
    }
    return out;
}

class HiveFileTest : public pg::test::OnBothStacksOf<pg::test::MachineTest> {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        // Boots the root.
        ASSERT_EQ(ReadValue(HKEY_CURRENT_USER, kShellFoldersKey, "Fonts").status, ERROR_SUCCESS);
    }
    void TearDown() override {
        EXPECT_EQ(pg::counters::OpenKeys(), 0);
        MachineTest::TearDown();
    }
    std::string UserHive() const { return pg::machine::UserHivePath(); }
};

// Each read of the hive fails with an error, each write is refused, and the file is left as it
// was: a hive that cannot be read is never replaced by what little could be made of it.
TEST_P(HiveFileTest, AHiveThatCannotBeReadIsNeverWritten) {
    std::string big = "REGEDIT4\r\n";
    const std::string filler = "; " + std::string(1000, 'x') + "\r\n";
    while (big.size() <= (64u << 20)) big += filler;
    struct Case {
        const char* name;
        std::function<void(const std::string&)> plant;
        bool regular;  // whether the file's bytes can be compared afterwards
    } cases[] = {
        {"garbage", [](const std::string& p) { WriteHostFile(p, "\x01\x02 binary junk\n[x]\n"); },
         true},
        {"UTF-16",
         [](const std::string& p) {
             WriteHostFile(p, Utf16("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\W]\r\n"
                                    "\"V\"=\"1\"\r\n"));
         },
         true},
        {"zero bytes inside",
         [](const std::string& p) {
             static const char text[] =
                 "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n\"V\"=\"\0\"\r\n";
             WriteHostFile(p, std::string(text, sizeof text - 1));
         },
         true},
        {"over 64 MiB", [&big](const std::string& p) { WriteHostFile(p, big); }, true},
        {"FIFO",
         [](const std::string& p) {
             unlink(p.c_str());
             ASSERT_EQ(mkfifo(p.c_str(), 0644), 0);
         },
         false},
        {"link to /dev/zero",
         [](const std::string& p) {
             unlink(p.c_str());
             ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0);
         },
         false},
        {"folder",
         [](const std::string& p) {
             unlink(p.c_str());
             ASSERT_EQ(mkdir(p.c_str(), 0755), 0);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.plant(UserHive());
        struct stat before = LStat(UserHive());
        std::string bytes = c.regular ? ReadHostFile(UserHive()) : std::string();

        EXPECT_NE(ReadValue(HKEY_CURRENT_USER, kShellFoldersKey, "Fonts").status, ERROR_SUCCESS);
        HKEY key = nullptr;
        EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_QUERY_VALUE, &key),
                  ERROR_SUCCESS);
        EXPECT_EQ(key, nullptr);
        EXPECT_NE(WriteValue(HKEY_CURRENT_USER, "Software\\New", "V", REG_SZ, Sz("x")),
                  ERROR_SUCCESS);

        struct stat after = LStat(UserHive());
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        if (c.regular) {
            EXPECT_TRUE(ReadHostFile(UserHive()) == bytes);
        }
        EXPECT_TRUE(TempFilesIn(root()).empty());
        // The other hive is not affected.
        EXPECT_EQ(WriteValue(HKEY_LOCAL_MACHINE, "Software\\Other", "V", REG_SZ, Sz("y")),
                  ERROR_SUCCESS);

        if (S_ISDIR(after.st_mode)) {
            rmdir(UserHive().c_str());
        } else {
            unlink(UserHive().c_str());
        }
    }
}

TEST_P(HiveFileTest, AMissingHiveIsCreatedAndAnEmptyOneFilled) {
    for (bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "empty" : "missing");
        unlink(UserHive().c_str());
        if (empty) WriteHostFile(UserHive(), "");
        EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, kShellFoldersKey, "Fonts").status,
                  ERROR_FILE_NOT_FOUND);
        ASSERT_EQ(WriteValue(HKEY_CURRENT_USER, "Software\\New", "V", REG_SZ, Sz("x")),
                  ERROR_SUCCESS);
        EXPECT_EQ(ReadHostFile(UserHive()).rfind("REGEDIT4\r\n", 0), 0u);
        EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "Software\\New", "V").bytes, Sz("x"));
    }
}

TEST_P(HiveFileTest, ARewriteKeepsTheHivesMode) {
    for (mode_t mode : {0600, 0640, 0664}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(chmod(UserHive().c_str(), mode), 0);
        ASSERT_EQ(WriteValue(HKEY_CURRENT_USER, "Software\\Mode", "V", REG_DWORD,
                             std::string(4, static_cast<char>(mode))),
                  ERROR_SUCCESS);
        EXPECT_EQ(LStat(UserHive()).st_mode & 07777, mode);
    }
}

// Runs calls as another user in a child process; its exit code says which checks failed.
int AsOtherUser(const std::function<int()>& calls) {
    pid_t pid = fork();
    if (pid == 0) {
        if (setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0) _exit(100);
        _exit(calls());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

// Another user's hive, run against by a user: unreadable, it fails every call and is kept
// whole; readable, it can be read but is not replaced by a file of the user's.
TEST_P(HiveFileTest, AnotherUsersHiveIsNotReplaced) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make another user's file";
    ASSERT_EQ(chmod(tmp().c_str(), 0755), 0);
    ASSERT_EQ(chmod(root().c_str(), 0777), 0);  // the user could rename over the hive
    for (mode_t mode : {0600, 0644}) {
        SCOPED_TRACE(mode);
        WriteHostFile(UserHive(), BigUserHive(368));
        ASSERT_EQ(chmod(UserHive().c_str(), mode), 0);
        unlink((root() + "/registry.lock").c_str());
        const std::string before = ReadHostFile(UserHive());
        bool readable = (mode & 0004) != 0;
        int failed = AsOtherUser([&] {
            int bad = 0;
            auto value = ReadValue(HKEY_CURRENT_USER, "Software\\Many", "Value7");
            if ((value.status == ERROR_SUCCESS) != readable) bad |= 1;
            if (WriteValue(HKEY_CURRENT_USER, "Software\\Many", "Value7", REG_SZ, Sz("mine")) !=
                ERROR_ACCESS_DENIED)
                bad |= 2;
            return bad;
        });
        EXPECT_EQ(failed, 0);
        EXPECT_TRUE(ReadHostFile(UserHive()) == before);
        EXPECT_EQ(LStat(UserHive()).st_uid, 0u);
        EXPECT_EQ(LStat(UserHive()).st_mode & 07777, mode);
    }
    // Root rewriting a user's hive leaves it the user's.
    ASSERT_EQ(chown(UserHive().c_str(), kOtherUser, kOtherUser), 0);
    ASSERT_EQ(WriteValue(HKEY_CURRENT_USER, "Software\\Many", "Value7", REG_SZ, Sz("root's")),
              ERROR_SUCCESS);
    EXPECT_EQ(LStat(UserHive()).st_uid, kOtherUser);
    EXPECT_EQ(LStat(UserHive()).st_gid, kOtherUser);
}

// As an ordinary user, a hive the user may not read or write fails its calls and is kept.
TEST_P(HiveFileTest, AHiveWithoutPermissionIsKept) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads and writes any file";
    WriteHostFile(UserHive(), BigUserHive(20));
    const std::string before = ReadHostFile(UserHive());
    for (mode_t mode : {0000, 0400}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(chmod(UserHive().c_str(), mode), 0);
        auto value = ReadValue(HKEY_CURRENT_USER, "Software\\Many", "Value7");
        EXPECT_EQ(value.status == ERROR_SUCCESS, mode == 0400);
        EXPECT_EQ(WriteValue(HKEY_CURRENT_USER, "Software\\Many", "Value7", REG_SZ, Sz("x")),
                  ERROR_ACCESS_DENIED);
        ASSERT_EQ(chmod(UserHive().c_str(), 0600), 0);
        EXPECT_TRUE(ReadHostFile(UserHive()) == before);
    }
}

// Links planted beside the hives lead nowhere: the temporary file is a new file of a name
// of its own, and the lock file is never followed.
TEST_P(HiveFileTest, PlantedLinksAreNotFollowed) {
    const std::string outside = tmp() + "/outside";
    WriteHostFile(outside, "an outside file\n");
    for (const char* hive : {"user.reg", "system.reg"}) {
        SCOPED_TRACE(hive);
        ASSERT_EQ(symlink(outside.c_str(), (root() + "/" + hive + ".tmp").c_str()), 0);
    }
    ASSERT_EQ(WriteValue(HKEY_CURRENT_USER, "Software\\L", "V", REG_SZ, Sz("x")), ERROR_SUCCESS);
    ASSERT_EQ(WriteValue(HKEY_LOCAL_MACHINE, "Software\\L", "V", REG_SZ, Sz("x")), ERROR_SUCCESS);
    EXPECT_EQ(ReadHostFile(outside), "an outside file\n");
    EXPECT_EQ(ReadValue(HKEY_LOCAL_MACHINE, "Software\\L", "V").bytes, Sz("x"));

    // A lock file in the place of the lock: refused, and nothing made where it points.
    const std::string lock = root() + "/registry.lock";
    const std::string target = tmp() + "/made-through-the-lock";
    unlink(lock.c_str());
    ASSERT_EQ(symlink(target.c_str(), lock.c_str()), 0);
    EXPECT_NE(WriteValue(HKEY_CURRENT_USER, "Software\\L", "V", REG_SZ, Sz("y")), ERROR_SUCCESS);
    EXPECT_FALSE(pg::test::HostExists(target));
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, "Software\\L", "V").bytes, Sz("x"));

    // Another program's lock file is used as it is, never truncated.
    unlink(lock.c_str());
    WriteHostFile(lock, "held by another program\n");
    EXPECT_EQ(WriteValue(HKEY_CURRENT_USER, "Software\\L", "V", REG_SZ, Sz("z")), ERROR_SUCCESS);
    EXPECT_EQ(ReadHostFile(lock), "held by another program\n");
}

// A killed writer's temporary file is removed by the next writer, a living one's is not.
TEST_P(HiveFileTest, TemporaryFilesOfDeadProcessesAreRemoved) {
    pid_t dead = fork();
    if (dead == 0) _exit(0);
    ASSERT_GT(dead, 0);
    waitpid(dead, nullptr, 0);
    const std::string deadTemp = root() + "/.pghive-" + std::to_string(dead) + "-1.tmp";
    const std::string liveTemp = root() + "/.pghive-" + std::to_string(getppid()) + "-1.tmp";
    const std::string notOurs = UserHive() + ".backup.tmp";
    for (const std::string& path : {deadTemp, liveTemp, notOurs})
        WriteHostFile(path, "REGEDIT4\r\n");
    ASSERT_EQ(WriteValue(HKEY_CURRENT_USER, "Software\\T", "V", REG_SZ, Sz("x")), ERROR_SUCCESS);
    EXPECT_FALSE(pg::test::HostExists(deadTemp));
    EXPECT_TRUE(pg::test::HostExists(liveTemp));
    EXPECT_TRUE(pg::test::HostExists(notOurs));
}

// A call that changes nothing leaves the file alone: the same inode, not a copy of it.
TEST_P(HiveFileTest, OnlyAChangeRewritesTheHive) {
    ASSERT_EQ(WriteValue(HKEY_CURRENT_USER, "Software\\Same", "V", REG_SZ, Sz("x")), ERROR_SUCCESS);
    ino_t written = LStat(UserHive()).st_ino;
    struct Case {
        const char* what;
        std::function<LONG()> call;
        bool rewrites;
    } cases[] = {
        {"same value",
         [] { return WriteValue(HKEY_CURRENT_USER, "Software\\Same", "V", REG_SZ, Sz("x")); },
         false},
        {"same value, other spelling",
         [] { return WriteValue(HKEY_CURRENT_USER, "SOFTWARE\\same", "v", REG_SZ, Sz("x")); },
         false},
        {"other type",
         [] { return WriteValue(HKEY_CURRENT_USER, "Software\\Same", "V", REG_BINARY, Sz("x")); },
         true},
        {"other data",
         [] { return WriteValue(HKEY_CURRENT_USER, "Software\\Same", "V", REG_BINARY, Sz("y")); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.call(), ERROR_SUCCESS);
        ino_t now = LStat(UserHive()).st_ino;
        EXPECT_EQ(now != written, c.rewrites);
        written = now;
    }
}

PG_ON_BOTH_STACKS(HiveFileTest);

}  // namespace
