// The prerequisite checks against the emulated Windows and real files in the system
// directory; message boxes are answered by a thread of the test.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/machine.h"
#include "platform/testing.h"
#include "platform/tuning.h"
#include "platform/version/pe_writer.h"
#include "platform/win32.h"
#include "system/prerequisites.h"
#include "tests/registry/box_answerer.h"
#include "tests/support/machine_fixture.h"

// Puts an emulated machine into a chosen state, runs CheckPrerequisites on it and compares the
// result, the NT flag and the message boxes shown. The state comes from PGSETUP_WINVER, from files
// rewritten or removed in the SYSTEM directory, or from a platform call told to fail. Check() then
// makes the call while a BoxAnswerer is alive, and the test reads the Outcome it returns. The last
// test starts the probe program as a child process instead, since what it examines is the folder
// the executable stands in.
extern char** environ;

namespace {

// The expected texts are compared whole, so a change of wording in the checks has to be repeated
// here.
const char kTooOld[] =
    "Pelm Pageglow will only run on a machine with Windows95, Windows98 or\nWindows NT version 4 "
    "and above. Install terminating.";
const char kOldOleaut[] =
    "The installer has detected that this computer has an older version of the file "
    "OLEAUT32.DLL. Pelm Pageglow requires a newer version of this file to be able to run. "
    "Please go to our download page at '" PGSETUP_AXDIST_URL
    "' and download AXDIST.EXE. This program will install a number of files which will remedy "
    "the problem.";
const char kNoMsvcrt[] =
    "The installer has detected that this computer does not have MSVCRT40.DLL on your system. "
    "Pelm Pageglow requires this file to be able to run. Please go to our download page at "
    "'" PGSETUP_DOWNLOAD_URL "' and retrieve this file";
const char kNoVersion[] =
    "Pelm Pageglow could not read the version of Windows on this machine. Install terminating.";

// Holds PGSETUP_WINVER at one value for the life of the object. The variable belongs to the whole
// process, so without the restore a case would hand its Windows version to the next one.
class ScopedWinver {
  public:
    explicit ScopedWinver(const char* value) {
        // Copied into a string at once, because the setenv below may invalidate the pointer getenv
        // returned.
        if (const char* old = std::getenv("PGSETUP_WINVER")) old_ = old;
        setenv("PGSETUP_WINVER", value, 1);
    }
    ~ScopedWinver() {
        // A variable that was set but empty is set to empty again; one that was absent is removed.
        if (old_) {
            setenv("PGSETUP_WINVER", old_->c_str(), 1);
        } else {
            unsetenv("PGSETUP_WINVER");
        }
    }

  private:
    std::optional<std::string> old_;
};

// The starting result of -1 is neither of the two results the tests expect, 0 for refused and 1
// for passed.
struct Outcome {
    int result = -1;
    std::int32_t isNT = 7;  // a value the checks never write, to show an untouched flag
    std::vector<pg::test::ShownBox> boxes;
};

class PrerequisitesTest : public pg::test::OnBothStacksOf<pg::test::MachineTest> {
  protected:
    std::string SystemFile(const char* name) { return host("C:\\WINDOWS\\SYSTEM") + "/" + name; }
    // The major version is in the high 16 bits and the minor in the low 16: 0x00020014 is 2.20.
    // The helper returns void because ASSERT_TRUE can only be used in such a function.
    void SetOleautVersion(std::uint32_t ms) {
        ASSERT_TRUE(pg::version::WritePeWithVersion(SystemFile("OLEAUT32.DLL"), ms, 0));
    }
    void RemoveSystemFile(const char* name) {
        ASSERT_TRUE(std::filesystem::remove(SystemFile(name))) << name;
    }
    static Outcome Check() {
        Outcome out;
        // Must exist before the call, so that a box raised inside it finds someone to answer, and
        // until the list of boxes has been copied out.
        pg::test::BoxAnswerer answerer;
        out.result = CheckPrerequisites(nullptr, &out.isNT);
        out.boxes = answerer.Boxes();
        return out;
    }
};

TEST_P(PrerequisitesTest, EmulatedWindowsDecidesTheVersionTestsAndTheNtFlag) {
    struct Case {
        const char* winver;
        int result;
        std::int32_t isNT;
        const char* text;  // the one box, or none
    } cases[] = {
        {"win32s", 0, 7, kTooOld},  // major 3 with platform 0: the version message, not 3.x's
        {"nt351", 0, 7, kTooOld},  {"win95", 1, 0, nullptr},   {"win98", 1, 0, nullptr},
        {"nt4", 1, 1, nullptr},    {"win2000", 1, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.winver);
        // Made inside the loop, so the earlier setting is back before the next case starts.
        ScopedWinver winver(c.winver);
        Outcome out = Check();
        EXPECT_EQ(out.result, c.result);
        EXPECT_EQ(out.isNT, c.isNT);
        if (c.text == nullptr) {
            EXPECT_TRUE(out.boxes.empty());
            continue;
        }
        // ASSERT rather than EXPECT: with no box, the indexing below would read past the end.
        ASSERT_EQ(out.boxes.size(), 1u);
        EXPECT_EQ(out.boxes[0].caption, "Error");
        EXPECT_EQ(out.boxes[0].text, c.text);
        EXPECT_EQ(out.boxes[0].type & MB_TYPEMASK, MB_OK);
        EXPECT_EQ(out.boxes[0].type & MB_ICONMASK, 0u);
    }
}

// The rows fit one rule: refused when the major is below 3 and the minor below 20. So 1.20 and
// 0.25 pass although they are older than 2.19, which is refused. Comparing the packed numbers as a
// whole would refuse them too.
TEST_P(PrerequisitesTest, Oleaut32VersionRuleTestsMajorAndMinorApart) {
    struct Case {
        std::uint32_t ms;
        bool refused;
    } cases[] = {
        {0x0002000A, true},   // 2.10
        {0x00020013, true},   // 2.19
        {0x00010000, true},   // 1.0
        {0x00000000, true},   // 0.0
        {0x00020014, false},  // 2.20
        {0x0002001E, false},  // 2.30
        {0x00020028, false},  // 2.40
        {0x00030000, false},  // 3.0
        {0x00010014, false},  // 1.20
        {0x00000019, false},  // 0.25
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        SetOleautVersion(c.ms);
        Outcome out = Check();
        EXPECT_EQ(out.result, c.refused ? 0 : 1);
        EXPECT_EQ(out.isNT, 0);  // written before the file tests
        if (!c.refused) {
            EXPECT_TRUE(out.boxes.empty());
            continue;
        }
        ASSERT_EQ(out.boxes.size(), 1u);
        EXPECT_EQ(out.boxes[0].caption, "Older File Detected");
        EXPECT_EQ(out.boxes[0].text, kOldOleaut);
    }
}

TEST_P(PrerequisitesTest, AnOleaut32WithoutAReadableVersionPasses) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> content;
        bool present;
    } cases[] = {
        {"missing", {}, false},
        {"no version resource",
         pg::version::BuildPeImage({0x0002000A, 0, false, /*withVersion=*/false}), true},
        {"not a PE file", {'M', 'Z', 'x'}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The result is not asserted, since remove simply returns false when the file is already
        // gone. A file left by the previous case goes here, which keeps "missing" truly missing.
        std::filesystem::remove(SystemFile("OLEAUT32.DLL"));
        if (c.present)
            pg::test::WriteHostFile(SystemFile("OLEAUT32.DLL"),
                                    std::string(c.content.begin(), c.content.end()));
        Outcome out = Check();
        EXPECT_EQ(out.result, 1);
        EXPECT_TRUE(out.boxes.empty());
    }
    // With MSVCRT40.DLL gone as well, the result is that test's alone.
    RemoveSystemFile("MSVCRT40.DLL");
    // OLEAUT32.DLL is still the unreadable file of the last case, so the one box can only come
    // from the MSVCRT40.DLL test.
    Outcome out = Check();
    EXPECT_EQ(out.result, 0);
    ASSERT_EQ(out.boxes.size(), 1u);
    EXPECT_EQ(out.boxes[0].caption, "Warning");
}

TEST_P(PrerequisitesTest, AMissingMsvcrt40IsRefusedWithAWarning) {
    RemoveSystemFile("MSVCRT40.DLL");
    Outcome out = Check();
    EXPECT_EQ(out.result, 0);
    EXPECT_EQ(out.isNT, 0);
    ASSERT_EQ(out.boxes.size(), 1u);
    EXPECT_EQ(out.boxes[0].caption, "Warning");
    EXPECT_EQ(out.boxes[0].text, kNoMsvcrt);
}

TEST_P(PrerequisitesTest, OnlyTheFirstRefusalIsShown) {
    // Both files are now grounds for refusal, and the box shows that OLEAUT32.DLL is tested first.
    SetOleautVersion(0x0002000A);
    RemoveSystemFile("MSVCRT40.DLL");
    Outcome out = Check();
    EXPECT_EQ(out.result, 0);
    ASSERT_EQ(out.boxes.size(), 1u);
    EXPECT_EQ(out.boxes[0].caption, "Older File Detected");

    // With an old Windows added to the two file problems, the version message wins: the order is
    // Windows, OLEAUT32.DLL, MSVCRT40.DLL.
    ScopedWinver winver("win32s");
    out = Check();
    EXPECT_EQ(out.result, 0);
    ASSERT_EQ(out.boxes.size(), 1u);
    EXPECT_EQ(out.boxes[0].text, kTooOld);
}

// Without the system directory the bare name is looked up along the search path, which
// still finds the system directory's copy.
TEST_P(PrerequisitesTest, WithoutTheSystemDirectoryTheBareNameIsSearched) {
    // 2.19 is refused only if the file is found and read; a failed lookup would pass with result
    // 1, as a missing file does.
    SetOleautVersion(0x00020013);
    pg::faults::FailNth("GetSystemDirectoryA", 1);  // the checks' own call only
    Outcome out = Check();
    pg::faults::Reset();
    EXPECT_EQ(out.result, 0);
    ASSERT_EQ(out.boxes.size(), 1u);
    EXPECT_EQ(out.boxes[0].caption, "Older File Detected");
}

TEST_P(PrerequisitesTest, AnUnreadableWindowsVersionIsRefusedWithAClearMessage) {
    pg::faults::FailNth("GetVersionExA", 1);
    Outcome out = Check();
    EXPECT_EQ(out.result, 0);
    // Still the starting value: the checks gave up before writing the flag.
    EXPECT_EQ(out.isNT, 7);
    ASSERT_EQ(out.boxes.size(), 1u);
    EXPECT_EQ(out.boxes[0].caption, "Error");
    EXPECT_EQ(out.boxes[0].text, kNoVersion);
}

// MSVCRT40.DLL beside the installer (the application's folder) is found: the probe is run
// from a copy in a folder of its own.
TEST_P(PrerequisitesTest, Msvcrt40InTheApplicationsFolderIsFound) {
    // Leaves the probe's own folder as the place where the file can turn up.
    RemoveSystemFile("MSVCRT40.DLL");
    const std::string medium = tmp() + "/medium";
    pg::test::MakeHostDirs(medium);
    std::filesystem::copy_file(PREREQUISITES_PROBE, medium + "/probe");
    std::filesystem::permissions(medium + "/probe", std::filesystem::perms::owner_all);

    auto run = [&]() -> std::string {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("PGSETUP_MACHINE=", 0) != 0) env.emplace_back(*e);
        env.push_back("PGSETUP_MACHINE=" + root());
        for (std::string& entry : pg::tuning::AsEnvironment(pg::machine::Tuning()))
            env.push_back(entry);
        env.push_back("PGSETUP_VIEW=none");
        std::vector<char*> envp;
        // These pointers lead into the strings of env, so env must be complete by now: a later
        // push_back could move the strings and leave the pointers dangling.
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string output = tmp() + "/probe.out";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Sends the child's standard output to the file. Both runs use the same file and the
        // second output is shorter, so without O_TRUNC the old "box Warning" line would leave a
        // tail.
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        std::string exe = medium + "/probe";
        std::vector<char*> argv = {exe.data(), nullptr};
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        // Waiting comes before reading, so the output is complete.
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        return pg::test::ReadHostFile(output);
    };
    EXPECT_EQ(run(), "result 0 isNT 0\nbox Warning\n");
    // The content is no PE image; the file's presence is enough for this check.
    pg::test::WriteHostFile(medium + "/MSVCRT40.DLL", "runtime");
    EXPECT_EQ(run(), "result 1 isNT 0\n");
}

PG_ON_BOTH_STACKS(PrerequisitesTest);

}  // namespace
