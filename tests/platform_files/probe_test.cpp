// Probing one path with FindFirstFileA / FindClose; CompareFileTime.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

#include "platform/testing.h"
#include "platform/win32.h"
#include "tests/platform_files/files_helpers.h"
#include "tests/support/machine_fixture.h"

namespace pg::test {
namespace {

// Probes single paths with FindFirstFileA and checks the data returned, the error for each kind of
// failure and the life of the handle. The count of open find handles is read before and after, so
// a leaked handle shows even when the calls themselves answer correctly. CompareFileTime needs no
// machine and is tested apart, from a table.
class ProbeTest : public pg::test::OnBothStacksOf<MachineTest> {};

std::uint64_t Ticks(const FILETIME& t) {
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 and low 0 give 4294967296.
    return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

TEST_P(ProbeTest, FindsAFileWithItsAttributesTimeSizeAndName) {
    const std::string file = host("C:\\WINDOWS\\Readme.TXT");
    WriteHostFile(file, std::string(1234, 'r'));
    // utimensat takes the access time first and the modification time second. They differ, so
    // reporting the wrong one would fail. FILETIME counts steps of 100 ns, so the last two digits
    // of the nanoseconds cannot survive.
    const struct timespec times[2] = {{1000000000, 0}, {1234567890, 123456789}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    // Compared as a difference, so the test does not depend on the count being zero at the start.
    const int before = counters::OpenFindHandles();

    WIN32_FIND_DATAA data;
    HANDLE probe = FindFirstFileA("c:/windows\\README.txt", &data);
    ASSERT_NE(probe, INVALID_HANDLE_VALUE);
    EXPECT_EQ(counters::OpenFindHandles(), before + 1);
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(Ticks(data.ftLastWriteTime), TicksOf(1234567890, 123456789));
    EXPECT_EQ(data.nFileSizeLow, 1234u);
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    EXPECT_STREQ(data.cFileName, "Readme.TXT");
    EXPECT_TRUE(FindClose(probe));
    EXPECT_EQ(counters::OpenFindHandles(), before);
    // A handle is closed once.
    EXPECT_FALSE(FindClose(probe));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_P(ProbeTest, FindsFoldersButNoDriveRootOrNameEndingInASeparator) {
    WIN32_FIND_DATAA data;
    HANDLE found = FindFirstFileA("C:\\WINDOWS\\SYSTEM", &data);
    ASSERT_NE(found, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_TRUE(FindClose(found));
    const int before = counters::OpenFindHandles();
    // A path must end in a name to be found: SYSTEM is found above, but the same folder with a
    // separator after it is not. A bare "Q:" gives this same error, while a name on that missing
    // drive gives ERROR_PATH_NOT_FOUND in the next test.
    for (const char* path : {"C:\\WINDOWS\\SYSTEM\\", "C:\\WINDOWS/", "C:\\", "C:", "c:/",
                             "Q:", "C:\\WINDOWS\\SYSTEM\\MSVCRT40.DLL\\", "\\"}) {
        EXPECT_EQ(FindFirstFileA(path, &data), INVALID_HANDLE_VALUE) << path;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << path;
    }
    EXPECT_EQ(counters::OpenFindHandles(), before);
    HANDLE probe = FindFirstFileA("c:\\windows\\system", &data);
    ASSERT_NE(probe, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, "SYSTEM");
    FindClose(probe);
}

TEST_P(ProbeTest, MissingPathsAreNotFoundAndTheirHandleClosesHarmlessly) {
    const int before = counters::OpenFindHandles();
    // The error tells how far the path led: file not found when only the last name is missing,
    // path not found when something above it is missing or is a file. A wildcard is refused as a
    // parameter, because one call probes one path.
    struct Case {
        const char* path;
        LONG error;
    } cases[] = {
        {"C:\\WINDOWS\\missing.txt", ERROR_FILE_NOT_FOUND},
        {"C:\\Missing\\missing.txt", ERROR_PATH_NOT_FOUND},
        {"C:\\WINDOWS\\SYSTEM\\MSVCRT40.DLL\\inside", ERROR_PATH_NOT_FOUND},
        {"Q:\\anything", ERROR_PATH_NOT_FOUND},
        {"", ERROR_PATH_NOT_FOUND},
        {"C:\\WINDOWS\\*.*", ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        WIN32_FIND_DATAA data;
        HANDLE probe = FindFirstFileA(c.path, &data);
        EXPECT_EQ(probe, INVALID_HANDLE_VALUE) << c.path;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.error)) << c.path;
        // Closing the failed probe's INVALID_HANDLE_VALUE just returns FALSE, so a caller that
        // closes without checking does no harm.
        EXPECT_FALSE(FindClose(probe));
    }
    EXPECT_FALSE(FindClose(nullptr));
    EXPECT_FALSE(FindClose(reinterpret_cast<HANDLE>(0x12345)));
    // None of the refused closes may have lowered the count either.
    EXPECT_EQ(counters::OpenFindHandles(), before);
}

TEST_P(ProbeTest, ProbeHandlesAreNotClosedByCloseHandle) {
    WIN32_FIND_DATAA data;
    HANDLE probe = FindFirstFileA("C:\\WINDOWS", &data);
    ASSERT_NE(probe, INVALID_HANDLE_VALUE);
    // Find handles are a kind of their own. The refusal must also leave the probe open, or the
    // FindClose below would fail.
    EXPECT_FALSE(CloseHandle(probe));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_TRUE(FindClose(probe));
}

TEST_P(ProbeTest, ReadOnlyAndHiddenShowInTheProbe) {
    const std::string file = host("C:\\WINDOWS\\ro.txt");
    WriteHostFile(file, "x");
    MakeHostReadOnly(file);
    ASSERT_TRUE(SetFileAttributesA("C:\\WINDOWS\\ro.txt", 0x23));
    WIN32_FIND_DATAA data;
    HANDLE probe = FindFirstFileA("C:\\WINDOWS\\ro.txt", &data);
    ASSERT_NE(probe, INVALID_HANDLE_VALUE);
    // The exact value set above must come back, with no bit added or lost.
    EXPECT_EQ(data.dwFileAttributes, 0x23u);
    FindClose(probe);
}

TEST(CompareFileTimeTest, OrdersByBothHalves) {
    struct Case {
        // The braces fill the low half first, then the high half. {0xFFFFFFFF, 0} is thus
        // 4294967295, one less than {0, 1}, and a comparison that began with the low halves would
        // order them the wrong way round.
        FILETIME first, second;
        LONG expected;
    } cases[] = {
        {{1, 0}, {2, 0}, -1},
        {{2, 0}, {1, 0}, 1},
        {{5, 7}, {5, 7}, 0},
        {{0xFFFFFFFFu, 0}, {0, 1}, -1},  // the high part counts first
        {{0, 2}, {0xFFFFFFFFu, 1}, 1},
        {{0, 0x80000000u}, {0, 0x7FFFFFFFu}, 1},  // unsigned, not signed
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CompareFileTime(&c.first, &c.second), c.expected);
    }
}

PG_ON_BOTH_STACKS(ProbeTest);

}  // namespace
}  // namespace pg::test
