// GetVersionExA for each emulated Windows, and SearchPathA's order and buffer rule.
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>

#include "platform/files/machine.h"
#include "platform/testing.h"
#include "platform/win32.h"
#include "tests/support/machine_fixture.h"

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
  public:
    // A null value unsets the variable for the scope, which is a different state from setting it
    // to an empty string.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // Copied into a string, because the pointer from getenv may go stale at the setenv below.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

  private:
    // Held by pointer, so the name has to outlive this object; the callers pass literals.
    const char* name_;
    // Empty when the variable was not set before, which tells the destructor to unset it rather
    // than leave an empty value behind.
    std::optional<std::string> old_;
};

class VersionSystemTest : public pg::test::OnBothStacksOf<pg::test::MachineTest> {};

TEST_P(VersionSystemTest, GetVersionExReportsTheEmulatedWindows) {
    // A null winver means the variable is unset. NT4 in capitals shows that case is ignored, and
    // both the empty and the unknown name fall back to 4.10.
    struct Case {
        const char* winver;
        DWORD major, minor, platform;
    } cases[] = {
        {nullptr, 4, 10, VER_PLATFORM_WIN32_WINDOWS},  // the default: Windows 98
        {"win32s", 3, 10, VER_PLATFORM_WIN32s},       {"nt351", 3, 51, VER_PLATFORM_WIN32_NT},
        {"win95", 4, 0, VER_PLATFORM_WIN32_WINDOWS},  {"win98", 4, 10, VER_PLATFORM_WIN32_WINDOWS},
        {"nt4", 4, 0, VER_PLATFORM_WIN32_NT},         {"win2000", 5, 0, VER_PLATFORM_WIN32_NT},
        {"NT4", 4, 0, VER_PLATFORM_WIN32_NT},         {"", 4, 10, VER_PLATFORM_WIN32_WINDOWS},
        {"winxp", 4, 10, VER_PLATFORM_WIN32_WINDOWS},  // unknown: the default, with a warning
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.winver ? c.winver : "(unset)");
        // Lives for one pass of the loop, so each case starts from the variable's original state.
        ScopedEnv env("PGSETUP_WINVER", c.winver);
        OSVERSIONINFOA info;
        // Filled with a nonzero pattern so that a field the call leaves unwritten fails its check,
        // the empty service pack string included. The size has to be set afterwards, or the fill
        // would overwrite it.
        std::memset(&info, 0xCC, sizeof info);
        info.dwOSVersionInfoSize = sizeof info;
        ASSERT_TRUE(GetVersionExA(&info));
        EXPECT_EQ(info.dwMajorVersion, c.major);
        EXPECT_EQ(info.dwMinorVersion, c.minor);
        EXPECT_EQ(info.dwPlatformId, c.platform);
        EXPECT_EQ(info.szCSDVersion[0], '\0');
    }
}

TEST_P(VersionSystemTest, GetVersionExInsistsOnTheRecordSize) {
    // OSVERSIONINFOA is 148 bytes, five DWORDs and 128 characters, so 147 and 149 miss by one on
    // either side. 156 is the size of the longer OSVERSIONINFOEXA, which is refused too.
    for (DWORD size : {0u, 147u, 149u, 156u}) {
        OSVERSIONINFOA info{};
        info.dwOSVersionInfoSize = size;
        EXPECT_FALSE(GetVersionExA(&info)) << size;
        // A refused call leaves the record as it was.
        EXPECT_EQ(info.dwMajorVersion, 0u);
    }
    EXPECT_FALSE(GetVersionExA(nullptr));
}

// Gives the machine one current folder and the host process another, so a search that used the
// host's by mistake would find the wrong file.
class SearchPathTest : public pg::test::OnBothStacksOf<pg::test::MachineTest> {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        // The current folder belongs to the whole process, so it is kept here and put back in
        // TearDown for the tests that follow.
        oldCwd_ = cwd;
        pg::test::MakeHostDirs(tmp() + "/cwd");
        pg::test::MakeHostDirs(tmp() + "/onpath");
        // The host's current folder is no folder of the machine: the machine has its own.
        ASSERT_EQ(chdir((tmp() + "/onpath").c_str()), 0);
        ASSERT_TRUE(SetCurrentDirectoryA(onMachine(tmp() + "/cwd").c_str()));
    }
    void TearDown() override {
        // Leaves the temporary folder before the base class takes its fixture down.
        EXPECT_EQ(chdir(oldCwd_.c_str()), 0);
        MachineTest::TearDown();
    }
    // Returns the path found, or an empty string when nothing was found or the buffer was too
    // small. On success SearchPathA returns the length without the terminator; on a short buffer
    // it returns the size with it, hence the >= test.
    std::string Search(const char* path, const char* name, const char* extension) {
        char buffer[300];
        char* filePart = nullptr;
        DWORD length = SearchPathA(path, name, extension, sizeof buffer, buffer, &filePart);
        if (length == 0 || length >= sizeof buffer) return {};
        EXPECT_EQ(std::strlen(buffer), length);
        EXPECT_TRUE(filePart >= buffer && filePart < buffer + length);
        return buffer;
    }

  private:
    std::string oldCwd_;
};

TEST_P(SearchPathTest, FindsTheRuntimeInTheSystemDirectory) {
    EXPECT_EQ(Search(nullptr, "MSVCRT40", ".DLL"), "C:\\WINDOWS\\SYSTEM\\MSVCRT40.DLL");
    // The result keeps the spelling asked for, not the one stored on disk.
    EXPECT_EQ(Search(nullptr, "msvcrt40", ".dll"), "C:\\WINDOWS\\SYSTEM\\msvcrt40.dll");
    // An extension of its own wins over the one offered.
    EXPECT_EQ(Search(nullptr, "MSVCRT40.DLL", ".EXE"), "C:\\WINDOWS\\SYSTEM\\MSVCRT40.DLL");
    EXPECT_EQ(Search(nullptr, "MSVCRT40", ".EXE"), "");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// The current folder before the system directory, the system directory before the Windows
// directory, the Windows directory before PATH; a folder of that name is no match.
TEST_P(SearchPathTest, FollowsTheDefaultOrder) {
    std::string cwdMachine = pg::machine::ToMachine(tmp() + "/cwd");
    std::string onPath = tmp() + "/onpath";
    const std::string onPathMachine = onMachine(onPath);
    // The machine's PATH is split at semicolons. It begins with a folder that does not exist,
    // which the search must pass over to reach the next one.
    ScopedEnv path("PATH", ("C:\\nowhere;" + onPathMachine + ";/usr/bin").c_str());
    // Ordered from the lowest priority to the highest. Earlier copies stay in place, so each new
    // file has to win over all those already written.
    struct Step {
        std::string hostFile;  // where the next copy goes
        std::string expected;  // what the search finds then
    } steps[] = {
        {onPath + "/PGTEST.DLL", onPathMachine + "\\PGTEST.DLL"},
        {host("C:\\WINDOWS") + "/PGTEST.DLL", "C:\\WINDOWS\\PGTEST.DLL"},
        {host("C:\\WINDOWS\\SYSTEM") + "/PGTEST.DLL", "C:\\WINDOWS\\SYSTEM\\PGTEST.DLL"},
        {tmp() + "/cwd/PGTEST.DLL", cwdMachine + "\\PGTEST.DLL"},
    };
    pg::test::MakeHostDirs(tmp() + "/cwd/NOTAFILE.DLL");
    EXPECT_EQ(Search(nullptr, "NOTAFILE", ".DLL"), "");
    // Nothing matches before the first step, so later hits can come only from the files written
    // below.
    EXPECT_EQ(Search(nullptr, "PGTEST", ".DLL"), "");
    for (const Step& s : steps) {
        pg::test::WriteHostFile(s.hostFile, "x");
        EXPECT_EQ(Search(nullptr, "PGTEST", ".DLL"), s.expected) << s.hostFile;
    }
}

TEST_P(SearchPathTest, SearchesOnlyTheFoldersGiven) {
    pg::test::MakeHostDirs(host("C:\\Lib"));
    pg::test::WriteHostFile(host("C:\\Lib") + "/ONLY.DLL", "x");
    EXPECT_EQ(Search("C:\\Other;C:\\Lib", "ONLY", ".DLL"), "C:\\Lib\\ONLY.DLL");
    // A given folder list replaces the default order: the runtime sits in the system directory,
    // yet is not found.
    EXPECT_EQ(Search("C:\\Other", "MSVCRT40", ".DLL"), "");
    // A name with a full path is taken as it stands, without a search.
    EXPECT_EQ(Search(nullptr, "C:\\Lib\\ONLY.DLL", nullptr), "C:\\Lib\\ONLY.DLL");
}

TEST_P(SearchPathTest, TooSmallABufferGetsTheSizeNeededAndNothingWritten) {
    const std::string found = "C:\\WINDOWS\\SYSTEM\\MSVCRT40.DLL";
    // The path has 30 characters, so 31 bytes are needed with the terminator. Capacities 0, 1 and
    // 30 all return 31 and must leave the pattern intact.
    const auto needed = static_cast<DWORD>(found.size() + 1);
    for (DWORD capacity : {0u, 1u, needed - 1}) {
        char buffer[64];
        std::memset(buffer, 0x5A, sizeof buffer);
        EXPECT_EQ(SearchPathA(nullptr, "MSVCRT40", ".DLL", capacity, capacity ? buffer : nullptr,
                              nullptr),
                  needed)
            << capacity;
        for (char c : buffer) ASSERT_EQ(c, 0x5A);
    }
    char buffer[64];
    std::memset(buffer, 0x5A, sizeof buffer);
    // An exact fit succeeds and returns 30, the length without the terminator.
    EXPECT_EQ(SearchPathA(nullptr, "MSVCRT40", ".DLL", needed, buffer, nullptr), needed - 1);
    EXPECT_EQ(buffer, found);
    // The terminator is at index 30; index 31 is the first byte beyond the stated capacity and
    // must be untouched.
    EXPECT_EQ(buffer[needed], 0x5A);
}

PG_ON_BOTH_STACKS(SearchPathTest);
PG_ON_BOTH_STACKS(VersionSystemTest);

}  // namespace
