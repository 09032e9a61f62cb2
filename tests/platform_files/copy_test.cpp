// CopyFileA: what the copy keeps, when it refuses, and that a destination is never torn.
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "platform/files/host_files.h"
#include "platform/testing.h"
#include "platform/win32.h"
#include "tests/platform_files/files_helpers.h"
#include "tests/support/machine_fixture.h"

namespace pg::test {
namespace {

// Runs CopyFileA against a small source file and an initially empty destination folder, then
// compares the return value, the last error and what really lies on the host. Injected faults stop
// a copy at a chosen point, and after most kinds of failure the folder is searched for temporary
// names. The last test shares one folder between threads. E turns the signed error constants into
// the unsigned type of GetLastError, so that the comparisons do not mix signs.
constexpr DWORD E(LONG error) {
    return static_cast<DWORD>(error);
}

// Each case with the file calls' shortcuts (a lookup's descriptors used by the copy, the copy
// linked by its descriptor) and without them: both ways must give the same answers.
class CopyTest : public MachineStacksTest {
  protected:
    void SetUp() override {
        MachineStacksTest::SetUp();
        MakeHostDirs(host("C:\\Src"));
        MakeHostDirs(host("C:\\Dst"));
        WriteHostFile(host("C:\\Src") + "/a.txt", "new content");
        const struct timespec times[2] = {{1500000000, 0}, {1400000000, 250000000}};
        utimensat(AT_FDCWD, host("C:\\Src\\a.txt").c_str(), times, 0);
    }
    // The copy's temporary files must never stay behind.
    void ExpectNoLeftovers() {
        for (const auto& name : HostNames(host("C:\\Dst"))) {
            EXPECT_EQ(name.find(".pgcopy"), std::string::npos) << name;
        }
    }
};

TEST_P(CopyTest, KeepsContentTimeAndAttributes) {
    ASSERT_TRUE(SetFileAttributesA("C:\\Src\\a.txt", FILE_ATTRIBUTE_READONLY |
                                                         FILE_ATTRIBUTE_HIDDEN |
                                                         FILE_ATTRIBUTE_ARCHIVE));
    ASSERT_TRUE(CopyFileA("C:\\Src\\a.txt", "C:\\Dst\\a.txt", TRUE));
    const std::string copy = host("C:\\Dst\\a.txt");
    EXPECT_EQ(ReadHostFile(copy), "new content");
    EXPECT_EQ(GetFileAttributesA("C:\\Dst\\a.txt"), 0x23u);
    struct stat st {};
    ASSERT_EQ(stat(copy.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1400000000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 250000000);

    WIN32_FIND_DATAA from, to;
    HANDLE a = FindFirstFileA("C:\\Src\\a.txt", &from);
    HANDLE b = FindFirstFileA("C:\\Dst\\a.txt", &to);
    ASSERT_NE(a, INVALID_HANDLE_VALUE);
    ASSERT_NE(b, INVALID_HANDLE_VALUE);
    EXPECT_EQ(CompareFileTime(&from.ftLastWriteTime, &to.ftLastWriteTime), 0);
    FindClose(a);
    FindClose(b);
    ExpectNoLeftovers();
}

// The copy has the source's mode whatever the umask takes away from a new file's, and a
// read-only source's copy gets its stored bits before it becomes read-only.
TEST_P(CopyTest, KeepsTheSourcesModeUnderAnyUmask) {
    const mode_t modes[] = {0644, 0755, 0640, 0600, 0666, 0444, 0400};
    for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0}}) {
        const mode_t previous = umask(mask);
        for (const mode_t mode : modes) {
            const std::string name = "m" + std::to_string(mode) + "_" + std::to_string(mask);
            const std::string from = host("C:\\Src") + "/" + name;
            WriteHostFile(from, "mode");
            ASSERT_EQ(chmod(from.c_str(), mode), 0);
            const bool copied = CopyFileA(("C:\\Src\\" + name).c_str(),
                                          ("C:\\Dst\\" + name).c_str(), TRUE) != FALSE;
            struct stat st {};
            const bool there = stat((host("C:\\Dst") + "/" + name).c_str(), &st) == 0;
            umask(previous);
            ASSERT_TRUE(copied && there) << name;
            EXPECT_EQ(st.st_mode & 07777, mode) << name;
            umask(mask);
        }
        umask(previous);
    }
    ExpectNoLeftovers();
}

TEST_P(CopyTest, FailIfExistsLeavesTheDestinationAlone) {
    WriteHostFile(host("C:\\Dst") + "/a.txt", "old");
    EXPECT_FALSE(CopyFileA("C:\\Src\\a.txt", "C:\\Dst\\a.txt", TRUE));
    EXPECT_EQ(GetLastError(), E(ERROR_FILE_EXISTS));
    // The same name in another case is the same file.
    EXPECT_FALSE(CopyFileA("C:\\Src\\a.txt", "C:\\DST\\A.TXT", TRUE));
    EXPECT_EQ(ReadHostFile(host("C:\\Dst\\a.txt")), "old");
    ExpectNoLeftovers();
}

TEST_P(CopyTest, ReplacesAWritableDestinationKeepingItsName) {
    WriteHostFile(host("C:\\Dst") + "/a.txt", "old");
    ASSERT_TRUE(CopyFileA("C:\\Src\\a.txt", "C:\\Dst\\A.TXT", FALSE));
    EXPECT_EQ(HostNames(host("C:\\Dst")), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(ReadHostFile(host("C:\\Dst\\a.txt")), "new content");
    EXPECT_EQ(HostMTime(host("C:\\Dst\\a.txt")), 1400000000);
}

TEST_P(CopyTest, RefusesReadOnlyAndFolderDestinations) {
    WriteHostFile(host("C:\\Dst") + "/a.txt", "old");
    MakeHostReadOnly(host("C:\\Dst\\a.txt"));
    EXPECT_FALSE(CopyFileA("C:\\Src\\a.txt", "C:\\Dst\\a.txt", FALSE));
    EXPECT_EQ(GetLastError(), E(ERROR_ACCESS_DENIED));
    EXPECT_EQ(ReadHostFile(host("C:\\Dst\\a.txt")), "old");

    MakeHostDirs(host("C:\\Dst") + "/folder.txt");
    for (BOOL failIfExists : {TRUE, FALSE}) {
        EXPECT_FALSE(CopyFileA("C:\\Src\\a.txt", "C:\\Dst\\folder.txt", failIfExists));
        EXPECT_TRUE(HostIsDir(host("C:\\Dst\\folder.txt")));
    }
    ExpectNoLeftovers();
}

// Only a file is copied: a folder, or a pipe whose open would wait for a writer, is refused.
TEST_P(CopyTest, MissingSourceOrFolderFails) {
    WriteHostFile(host("C:\\Dst") + "/b.txt", "old");
    ASSERT_EQ(mkfifo((host("C:\\Src") + "/pipe").c_str(), 0644), 0);
    struct Case {
        const char* from;
        const char* to;
        LONG error;
    } cases[] = {
        {"C:\\Src\\missing.txt", "C:\\Dst\\new.txt", ERROR_FILE_NOT_FOUND},
        {"C:\\Src\\missing.txt", "C:\\Dst\\b.txt", ERROR_FILE_NOT_FOUND},
        {"C:\\NoSrc\\a.txt", "C:\\Dst\\new.txt", ERROR_PATH_NOT_FOUND},
        {"C:\\Src\\a.txt", "C:\\NoDst\\a.txt", ERROR_PATH_NOT_FOUND},
        {"C:\\Src", "C:\\Dst\\new.txt", ERROR_ACCESS_DENIED},
        {"C:\\Src\\pipe", "C:\\Dst\\new.txt", ERROR_ACCESS_DENIED},
        {"C:\\Src\\PIPE", "C:\\Dst\\b.txt", ERROR_ACCESS_DENIED},
        {"C:\\Src\\a.txt", "Q:\\a.txt", ERROR_PATH_NOT_FOUND},
    };
    for (const auto& c : cases) {
        for (BOOL failIfExists : {TRUE, FALSE}) {
            EXPECT_FALSE(CopyFileA(c.from, c.to, failIfExists)) << c.from << " " << c.to;
            EXPECT_EQ(GetLastError(), E(c.error)) << c.from << " " << c.to;
        }
    }
    EXPECT_EQ(ReadHostFile(host("C:\\Dst\\b.txt")), "old");
    EXPECT_FALSE(HostExists(host("C:\\Dst\\new.txt")));
    ExpectNoLeftovers();
}

// What a lookup opens for the call that follows is closed on every way out of it: refused,
// failed, replaced or placed.
TEST_P(CopyTest, NoDescriptorOutlivesTheCall) {
    auto openDescriptors = [] {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& entry :
             std::filesystem::directory_iterator("/proc/self/fd"))
            ++n;
        return n;
    };
    // The drive's folder and the folder index's queue are opened once and kept: the queue at
    // the first lookup in a folder this process changed.
    ASSERT_TRUE(CopyFileA("C:\\Src\\a.txt", "C:\\Dst\\first.txt", TRUE));
    ASSERT_TRUE(CopyFileA("C:\\Src\\a.txt", "C:\\Dst\\warm.txt", TRUE));
    const std::size_t before = openDescriptors();
    WriteHostFile(host("C:\\Dst") + "/kept.txt", "old");
    MakeHostReadOnly(host("C:\\Dst\\kept.txt"));
    faults::FailNth("CopyFileA.data", 1, ERROR_DISK_FULL);
    EXPECT_FALSE(CopyFileA("C:\\Src\\a.txt", "C:\\Dst\\torn.txt", TRUE));
    faults::Reset();
    EXPECT_FALSE(CopyFileA("C:\\Src\\a.txt", "C:\\Dst\\first.txt", TRUE));  // exists
    EXPECT_FALSE(CopyFileA("C:\\Src\\a.txt", "C:\\Dst\\kept.txt", FALSE));  // read-only
    EXPECT_FALSE(CopyFileA("C:\\Src\\a.txt", "C:\\NoDst\\a.txt", TRUE));    // no folder
    EXPECT_FALSE(CopyFileA("C:\\Src\\a.txt", "c:\\src\\A.TXT", FALSE));     // onto itself
    EXPECT_TRUE(CopyFileA("C:\\Src\\a.txt", "C:\\Dst\\FIRST.TXT", FALSE));  // replaced
    EXPECT_TRUE(CopyFileA("C:\\Src\\a.txt", "C:\\Dst\\second.txt", TRUE));  // new
    EXPECT_EQ(openDescriptors(), before);
    ExpectNoLeftovers();
}

TEST_P(CopyTest, AFileIsNotCopiedOntoItself) {
    EXPECT_FALSE(CopyFileA("C:\\Src\\a.txt", "c:\\src\\A.txt", FALSE));
    EXPECT_EQ(ReadHostFile(host("C:\\Src\\a.txt")), "new content");
}

// A disk that fills up half-way through the data: the old destination stays whole and
// the half-written copy is gone.
TEST_P(CopyTest, AFailureHalfWayLeavesNoTornDestination) {
    WriteHostFile(host("C:\\Src") + "/big.bin", std::string(9u << 20, 'b'));
    WriteHostFile(host("C:\\Dst") + "/big.bin", "old");
    faults::FailNth("CopyFileA.data", 2, ERROR_DISK_FULL);
    EXPECT_FALSE(CopyFileA("C:\\Src\\big.bin", "C:\\Dst\\big.bin", FALSE));
    EXPECT_EQ(GetLastError(), E(ERROR_DISK_FULL));
    EXPECT_EQ(ReadHostFile(host("C:\\Dst\\big.bin")), "old");
    ExpectNoLeftovers();

    // A new file is written under its own name: a failure takes the name away again.
    for (BOOL failIfExists : {TRUE, FALSE}) {
        faults::FailNth("CopyFileA.data", 2, ERROR_DISK_FULL);
        EXPECT_FALSE(CopyFileA("C:\\Src\\big.bin", "C:\\Dst\\fresh.bin", failIfExists));
        EXPECT_EQ(GetLastError(), E(ERROR_DISK_FULL));
        EXPECT_FALSE(HostExists(host("C:\\Dst\\fresh.bin")));
        EXPECT_EQ(GetFileAttributesA("C:\\Dst\\fresh.bin"), INVALID_FILE_ATTRIBUTES);
        ExpectNoLeftovers();
    }

    ASSERT_TRUE(CopyFileA("C:\\Src\\big.bin", "C:\\Dst\\big.bin", FALSE));
    EXPECT_EQ(ReadHostFile(host("C:\\Dst\\big.bin")).size(), 9u << 20);
}

TEST_P(CopyTest, AnInjectedFailureTouchesNothing) {
    faults::FailPath("CopyFileA", "c:/src/A.TXT", ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(CopyFileA("C:\\Src\\a.txt", "C:\\Dst\\a.txt", TRUE));
    EXPECT_EQ(GetLastError(), E(ERROR_SHARING_VIOLATION));
    EXPECT_TRUE(HostNames(host("C:\\Dst")).empty());
    faults::Reset();
    EXPECT_TRUE(CopyFileA("C:\\Src\\a.txt", "C:\\Dst\\a.txt", TRUE));
}

TEST_P(CopyTest, CopiesAnEmptyFile) {
    WriteHostFile(host("C:\\Src") + "/empty", "");
    ASSERT_TRUE(CopyFileA("C:\\Src\\empty", "C:\\Dst\\empty", TRUE));
    EXPECT_EQ(ReadHostFile(host("C:\\Dst\\empty")), "");
}

// Credentials changed on this thread: the capability to read any folder taken from the
// effective set, or given back. Either way the kernel makes the thread's credentials anew.
void UseDacReadSearch(bool on) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    ASSERT_EQ(syscall(SYS_capget, &header, data), 0);
    const unsigned bit = 1u << CAP_DAC_READ_SEARCH;
    data[0].effective =
        on ? (data[0].effective | (data[0].permitted & bit)) : (data[0].effective & ~bit);
    ASSERT_EQ(syscall(SYS_capset, &header, data), 0);
}

// A kernel that refuses to link a file by its descriptor (before Linux 6.10 without the
// capability to read any folder; since then also once the credentials that opened the file
// have changed) has the copy linked through its /proc name: a new copy, one renamed over the
// old file, and one whose name was taken meanwhile, which replaces it or fails as asked.
TEST_P(CopyTest, ACopyIsPlacedWhereALinkByItsDescriptorIsRefused) {
    struct Case {
        const char* dest;
        BOOL failIfExists;
        const char* before;   // the destination's content before the copy, or null
        bool takenMeanwhile;  // someone else makes the name while the data is written
        bool copied;
    } cases[] = {
        {"taken.txt", TRUE, nullptr, true, false},
        {"old.txt", FALSE, "old", false, true},
        {"raced.txt", FALSE, nullptr, true, true},
        {"new.txt", TRUE, nullptr, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dest);
        const std::string dest = std::string("C:\\Dst\\") + c.dest;
        if (c.before) WriteHostFile(host(dest), c.before);
        faults::RunAt("CopyFileA.data", dest, [&] {
            UseDacReadSearch(false);
            if (c.takenMeanwhile) WriteHostFile(host(dest), "theirs");
        });
        SetLastError(0);
        const BOOL done = CopyFileA("C:\\Src\\a.txt", dest.c_str(), c.failIfExists);
        const DWORD error = GetLastError();
        faults::Reset();
        UseDacReadSearch(true);
        EXPECT_EQ(done != FALSE, c.copied);
        if (!c.copied) {
            EXPECT_EQ(error, E(ERROR_FILE_EXISTS));
        }
        EXPECT_EQ(ReadHostFile(host(dest)), c.copied ? "new content" : "theirs");
    }
    ExpectNoLeftovers();
}

// The folder index and the handle table are shared by threads: copies and probes from
// several threads into one folder all land and are all found.
TEST_P(CopyTest, ThreadsCopyIntoOneFolder) {
    const int before = counters::OpenFindHandles();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 40; ++i) {
                const std::string name = "C:\\Dst\\T" + std::to_string(t) + "_" + std::to_string(i);
                EXPECT_TRUE(CopyFileA("C:\\Src\\a.txt", name.c_str(), TRUE));
                WIN32_FIND_DATAA data;
                HANDLE probe = FindFirstFileA(name.c_str(), &data);
                EXPECT_NE(probe, INVALID_HANDLE_VALUE);
                FindClose(probe);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(HostNames(host("C:\\Dst")).size(), 160u);
    EXPECT_EQ(counters::OpenFindHandles(), before);
    // Each name is found in another case too: the folder's remembered names are complete.
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 40; ++i) {
            const std::string lower = "c:\\dst\\t" + std::to_string(t) + "_" + std::to_string(i);
            EXPECT_NE(GetFileAttributesA(lower.c_str()), INVALID_FILE_ATTRIBUTES) << lower;
        }
    }
}

PG_ON_BOTH_STACKS(CopyTest);

}  // namespace
}  // namespace pg::test
