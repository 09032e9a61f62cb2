// Start-menu shortcuts: which Programs folder, the program group, the link files as a real
// reader sees them, and what each shortcut journals.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>

#include "engine/globals.h"
#include "platform/testing.h"
#include "platform/win32.h"
#include "system/shortcuts.h"
#include "tests/completion/completion_support.h"
#include "tests/support/machine_fixture.h"

namespace pg::test {
namespace {

// The same path serves both roots: the tests set "Programs" under the current user and delete
// "Common Programs" under the local machine.
const char kShellFolders[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// No trailing backslash: the separator before the file name is added when the target path is
// joined. The group folder works the other way round and brings its own leading backslash.
const char kTarget[] = "C:\\Program Files\\Pelm\\Pageglow";
const char kUserPrograms[] = "C:\\WINDOWS\\Start Menu\\Programs";
const char kCommonPrograms[] = "C:\\WINDOWS\\All Users\\Start Menu\\Programs";

// Opens the key without creating it, so the machine must already have it. ASSERT_EQ returns from
// this helper alone, not from the calling test, and for that the helper has to return void.
void SetShellFolder(HKEY root, const char* name, const std::string& value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(root, kShellFolders, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
    // size() + 1 stores the terminator too, so an empty value is written as one zero byte.
    EXPECT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>(value.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

void DeleteShellFolder(HKEY root, const char* name) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(root, kShellFolders, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(key, name), ERROR_SUCCESS);
    RegCloseKey(key);
}

// Starts each test as Windows 98 and checks at the end that creating shortcuts, successful or not,
// left no COM object, COM initialisation, registry key or find handle open.
class ShortcutTestFixture : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        g_isNT = 0;
    }
    void TearDown() override {
        // g_isNT is a global that outlives the test, so it is put back for whatever runs next in
        // the process.
        g_isNT = 0;
        EXPECT_EQ(pg::counters::LiveComObjects(), 0);
        EXPECT_EQ(pg::counters::ComInitDepth(), 0);
        EXPECT_EQ(pg::counters::OpenKeys(), 0);
        EXPECT_EQ(pg::counters::OpenFindHandles(), 0);
        MachineTest::TearDown();
    }

    // Calls the function under test with the usual group and target. The journal argument is the
    // address of the list's head, which the call moves as it adds entries; null means that nothing
    // is recorded.
    int Make(const char* fileName, const char* displayName, JournalEntry** journal,
             const char* folder = "\\Pelm PageGlow", const char* target = kTarget) {
        return CreateStartMenuShortcut(target, fileName, folder, displayName, journal);
    }
};

// The cases of this fixture run on both stacks.
class ShortcutTest : public pg::test::OnBothStacksOf<ShortcutTestFixture> {};

// The three shortcuts of a run into a group that does not exist yet, on both platforms.
struct PlatformCase {
    const char* name;
    int isNT;
    const char* programs;  // where the group must go
    const char* other;     // the Programs folder that must stay untouched
};
void PrintTo(const PlatformCase& c, std::ostream* os) {
    *os << c.name;
}

// Takes the platform as its parameter, so it builds on the plain fixture and not on ShortcutTest,
// whose parameter is the stack.
class ThreeShortcutsTest : public ShortcutTestFixture,
                           public ::testing::WithParamInterface<PlatformCase> {};

// Three calls share one journal. The first makes the group and its link, the other two find the
// group and add just a link, so four entries result and the group, made first, comes last.
TEST_P(ThreeShortcutsTest, GroupAndLinksAreMadeAndJournaledNewestFirst) {
    g_isNT = GetParam().isNT;
    const std::string group = std::string(GetParam().programs) + "\\Pelm PageGlow";
    RunJournal journal;
    EXPECT_EQ(Make("PageGlow.exe", "PageGlow", &journal.head), 1);
    EXPECT_EQ(Make("UnInstall.exe", "PageGlow UnInstall", &journal.head), 1);
    EXPECT_EQ(Make("Readme.txt", "Readme File", &journal.head), 1);

    EXPECT_EQ(journal.Entries(), (Entries{
                                     {JOURNAL_FILE, group + "\\Readme File.lnk"},
                                     {JOURNAL_FILE, group + "\\PageGlow UnInstall.lnk"},
                                     {JOURNAL_FILE, group + "\\PageGlow.lnk"},
                                     {JOURNAL_DIRECTORY, group},
                                 }));
    const std::string target = kTarget;
    EXPECT_EQ(LinkTargetByReader(host(group + "\\PageGlow.lnk")), target + "\\PageGlow.exe");
    EXPECT_EQ(LinkTargetByReader(host(group + "\\PageGlow UnInstall.lnk")),
              target + "\\UnInstall.exe");
    EXPECT_EQ(LinkTargetByReader(host(group + "\\Readme File.lnk")), target + "\\Readme.txt");
    EXPECT_FALSE(HostExists(host(std::string(GetParam().other) + "\\Pelm PageGlow")));

    // Undone newest first, the links go before their folder, and nothing is left.
    EXPECT_EQ(RollbackJournal(&journal.head), 1);
    EXPECT_FALSE(HostExists(host(group)));
}

INSTANTIATE_TEST_SUITE_P(
    Platforms, ThreeShortcutsTest,
    ::testing::Values(PlatformCase{"Windows98", 0, kUserPrograms, kCommonPrograms},
                      PlatformCase{"WindowsNT", 1, kCommonPrograms, kUserPrograms}),
    [](const auto& p) { return std::string(p.param.name); });

// The journal lists what a rollback removes, so a folder that was there before the run must not
// appear in it.
TEST_P(ShortcutTest, AnExistingGroupIsNotJournaledButItsLinkIs) {
    const std::string group = std::string(kUserPrograms) + "\\Pelm PageGlow";
    MakeHostDirs(host(group));
    RunJournal journal;
    EXPECT_EQ(Make("PageGlow.exe", "PageGlow", &journal.head), 1);
    EXPECT_EQ(journal.Entries(), (Entries{{JOURNAL_FILE, group + "\\PageGlow.lnk"}}));
}

// Three folders are missing here: C:\Menus, Programs below it and the group. Each gets its own
// entry as it is made, so undoing from the newest entry empties the deepest folder before its
// parent is removed.
TEST_P(ShortcutTest, MissingLevelsOfTheProgramsFolderAreJournaledOneByOne) {
    SetShellFolder(HKEY_CURRENT_USER, "Programs", "C:\\Menus\\Programs");
    RunJournal journal;
    EXPECT_EQ(Make("PageGlow.exe", "PageGlow", &journal.head), 1);
    EXPECT_EQ(journal.Entries(),
              (Entries{
                  {JOURNAL_FILE, "C:\\Menus\\Programs\\Pelm PageGlow\\PageGlow.lnk"},
                  {JOURNAL_DIRECTORY, "C:\\Menus\\Programs\\Pelm PageGlow"},
                  {JOURNAL_DIRECTORY, "C:\\Menus\\Programs"},
                  {JOURNAL_DIRECTORY, "C:\\Menus"},
              }));
}

// A Programs folder stored without a drive is used as stored, and that is a folder on C:, not
// the host's folder of that name; an empty one is C:'s root.
TEST_P(ShortcutTest, ADrivelessProgramsFolderIsOnDriveC) {
    // The group is appended to the stored text as it stands: an empty value gives "\Pelm
    // PageGlow", which then lands at the root of C:.
    const struct {
        const char* stored;
        const char* group;  // where the group must be
    } cases[] = {
        {"\\pgsetup-menu\\Programs", "C:\\pgsetup-menu\\Programs\\Pelm PageGlow"},
        {"", "C:\\Pelm PageGlow"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        SetShellFolder(HKEY_CURRENT_USER, "Programs", c.stored);
        EXPECT_EQ(Make("PageGlow.exe", "PageGlow", nullptr), 1);
        EXPECT_TRUE(HostExists(host(std::string(c.group) + "\\PageGlow.lnk")));
    }
    // These two look at the real host root, without host(), to catch a driveless path that slipped
    // through as a host path.
    EXPECT_FALSE(HostExists("/pgsetup-menu"));
    EXPECT_FALSE(HostExists("/Pelm PageGlow"));
}

TEST_P(ShortcutTest, ANullJournalMakesTheLinkAndRecordsNothing) {
    EXPECT_EQ(Make("Readme.txt", "Readme File", nullptr), 1);
    EXPECT_EQ(
        LinkTargetByReader(host(std::string(kUserPrograms) + "\\Pelm PageGlow\\Readme File.lnk")),
        std::string(kTarget) + "\\Readme.txt");
}

TEST_P(ShortcutTest, AnExistingLinkOfTheSameNameIsReplacedAndJournaled) {
    const std::string link = std::string(kUserPrograms) + "\\Pelm PageGlow\\PageGlow.lnk";
    // Made without a journal to play a link from an earlier installation; its group then exists as
    // well, which is why the second call records the link alone.
    ASSERT_EQ(Make("Old.exe", "PageGlow", nullptr), 1);
    RunJournal journal;
    EXPECT_EQ(Make("PageGlow.exe", "PageGlow", &journal.head), 1);
    EXPECT_EQ(journal.Entries(), (Entries{{JOURNAL_FILE, link}}));
    EXPECT_EQ(LinkTargetByReader(host(link)), std::string(kTarget) + "\\PageGlow.exe");
}

// On NT a missing common folder makes the call fail; it does not fall back to the user's Programs
// folder, which is still set here.
TEST_P(ShortcutTest, OnNTOnlyTheCommonProgramsFolderCounts) {
    DeleteShellFolder(HKEY_LOCAL_MACHINE, "Common Programs");
    g_isNT = 1;
    RunJournal journal;
    EXPECT_EQ(Make("PageGlow.exe", "PageGlow", &journal.head), 0);
    EXPECT_TRUE(journal.Entries().empty());
    EXPECT_FALSE(HostExists(host(std::string(kUserPrograms) + "\\Pelm PageGlow")));
}

// The group's name is taken by a file, so the folder can be neither made nor used, and the failure
// comes before there is anything to journal.
TEST_P(ShortcutTest, AFileInTheWayOfTheGroupFailsWithNothingJournaled) {
    WriteHostFile(host(std::string(kUserPrograms) + "\\Pelm PageGlow"), "not a folder");
    RunJournal journal;
    EXPECT_EQ(Make("PageGlow.exe", "PageGlow", &journal.head), 0);
    EXPECT_TRUE(journal.Entries().empty());
}

TEST_P(ShortcutTest, ALinkThatCannotBeSavedKeepsOnlyTheGroupJournaled) {
    const std::string group = std::string(kUserPrograms) + "\\Pelm PageGlow";
    // A folder where the link file should go: the save fails.
    MakeHostDirs(host(group + "\\PageGlow.lnk"));
    RunJournal journal;
    EXPECT_EQ(Make("PageGlow.exe", "PageGlow", &journal.head), 0);
    EXPECT_TRUE(journal.Entries().empty());  // the group existed already

    // Clears the way for the second half, the inner folder first because only an empty folder can
    // be removed. The next call then has to make the group itself, and so journals it.
    RemoveDirectoryA((group + "\\PageGlow.lnk").c_str());
    RemoveDirectoryA(group.c_str());
    pg::faults::FailNth("IPersistFile::Save", 1, ERROR_DISK_FULL);
    EXPECT_EQ(Make("PageGlow.exe", "PageGlow", &journal.head), 0);
    // The entry stays although the call returned 0: the group was really made, and the caller's
    // rollback needs to know of it.
    EXPECT_EQ(journal.Entries(), (Entries{{JOURNAL_DIRECTORY, group}}));
    EXPECT_FALSE(HostExists(host(group + "\\PageGlow.lnk")));
}

// Failures of the link object's steps, each leaving no object and no initialisation behind.
struct ObjectFault {
    // Names the call to make fail and doubles as the test's name suffix, so it has to be a plain
    // identifier.
    const char* call;
};
void PrintTo(const ObjectFault& c, std::ostream* os) {
    *os << c.call;
}

class LinkObjectFaultTest : public ShortcutTestFixture,
                            public ::testing::WithParamInterface<ObjectFault> {};

// The group is made before the link object is touched, so its entry remains in all three cases. In
// the CoInitialize case this thread has no COM at all, and without it no object can be created.
TEST_P(LinkObjectFaultTest, NoLinkAndNothingLeftHeld) {
    const std::string link = std::string(kUserPrograms) + "\\Pelm PageGlow\\PageGlow.lnk";
    pg::faults::FailNth(GetParam().call, 1);
    RunJournal journal;
    EXPECT_EQ(Make("PageGlow.exe", "PageGlow", &journal.head), 0);
    EXPECT_FALSE(HostExists(host(link)));
    EXPECT_EQ(journal.Entries(),
              (Entries{{JOURNAL_DIRECTORY, std::string(kUserPrograms) + "\\Pelm PageGlow"}}));
}

INSTANTIATE_TEST_SUITE_P(Calls, LinkObjectFaultTest,
                         ::testing::Values(ObjectFault{"CoCreateInstance"},
                                           ObjectFault{"QueryInterface"},
                                           ObjectFault{"CoInitialize"}),
                         [](const auto& p) { return std::string(p.param.call); });

TEST_P(ShortcutTest, AFailedCoInitializeIsNotFatalAndIsNotBalanced) {
    // The thread already has COM: a failing CoInitialize still lets the link be made, and
    // no CoUninitialize is owed for it.
    std::thread([] {
        // Done before the fault is armed; the other way round this call would use up the failure
        // meant for the one inside CreateShellLink.
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        pg::faults::FailNth("CoInitialize", 1);
        EXPECT_EQ(CreateShellLink("C:\\x.exe", (std::string(kUserPrograms) + "\\x.lnk").c_str()),
                  1);
        // A depth of 0 here would mean that CreateShellLink gave back an initialisation it never
        // got, taking COM away from its caller.
        EXPECT_EQ(pg::counters::ComInitDepth(), 1);
        CoUninitialize();
        EXPECT_EQ(pg::counters::ComInitDepth(), 0);
    }).join();
    EXPECT_EQ(LinkTargetByReader(host(std::string(kUserPrograms) + "\\x.lnk")), "C:\\x.exe");
}

TEST_P(ShortcutTest, CreateShellLinkLeavesTheThreadAsItFoundIt) {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    EXPECT_EQ(CreateShellLink("C:\\y.exe", (std::string(kUserPrograms) + "\\y.lnk").c_str()), 1);
    // The depth went from 1 to 2 inside the call and back to 1.
    EXPECT_EQ(pg::counters::ComInitDepth(), 1);  // its own S_FALSE was balanced
    CoUninitialize();
}

// Paths that would not fit their 300-character buffers are refused before anything is
// made: no group folder, no link, nothing journaled.
struct OverlongCase {
    const char* name;
    std::string folder;
    std::string display;
    std::string target;
    std::string fileName;
};
void PrintTo(const OverlongCase& c, std::ostream* os) {
    *os << c.name;
}

class OverlongTest : public ShortcutTestFixture,
                     public ::testing::WithParamInterface<OverlongCase> {};

// Apart from the two worked out at the instantiation, the folder case comes to 30 + 14 + 270 = 314
// characters and the target folder is 303 before a file name is even added. The paths have to be
// measured before the group is created, or a refused call would leave an empty folder behind.
TEST_P(OverlongTest, IsRefusedWithNothingMade) {
    const OverlongCase& c = GetParam();
    RunJournal journal;
    EXPECT_EQ(CreateStartMenuShortcut(c.target.c_str(), c.fileName.c_str(), c.folder.c_str(),
                                      c.display.c_str(), &journal.head),
              0);
    EXPECT_TRUE(journal.Entries().empty());
    EXPECT_FALSE(HostExists(host(std::string(kUserPrograms) + "\\Pelm PageGlow")));
}

// "C:\WINDOWS\Start Menu\Programs" is 30 characters; "\Pelm PageGlow" 14 more.
INSTANTIATE_TEST_SUITE_P(
    Paths, OverlongTest,
    ::testing::Values(
        // link: 44 + 1 + 251 + 4 = 300 characters, one more than fits
        OverlongCase{"DisplayName", "\\Pelm PageGlow", std::string(251, 'd'), kTarget, "a.exe"},
        OverlongCase{"FolderName", "\\Pelm PageGlow" + std::string(270, 'g'), "PageGlow", kTarget,
                     "a.exe"},
        // target: 30 + 1 + 269 = 300
        OverlongCase{"TargetPath", "\\Pelm PageGlow", "PageGlow", kTarget, std::string(269, 'f')},
        OverlongCase{"TargetFolder", "\\Pelm PageGlow", "PageGlow", "C:\\" + std::string(300, 't'),
                     "a.exe"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_P(ShortcutTest, PathsThatJustFitAreUsed) {
    // link: 44 + 1 + 250 + 4 = 299 characters and the terminator.
    const std::string display(250, 'd');
    RunJournal journal;
    EXPECT_EQ(Make("a.exe", display.c_str(), &journal.head), 1);
    const std::string link = std::string(kUserPrograms) + "\\Pelm PageGlow\\" + display + ".lnk";
    // Checks the test's own arithmetic: if one of the fixed parts changes length, the case no
    // longer sits on the limit and this fails first.
    ASSERT_EQ(link.size(), 299u);
    // The front of the list is the newest entry, the link itself; its full 299 characters must
    // come back from the journal uncut.
    EXPECT_EQ(journal.Entries().front(), (std::pair<int, std::string>{JOURNAL_FILE, link}));
}

// Covers the ShortcutTest cases alone; the three suites with their own parameters are instantiated
// next to their tests.
PG_ON_BOTH_STACKS(ShortcutTest);

}  // namespace
}  // namespace pg::test
