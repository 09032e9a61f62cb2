// The drive that the machine adds for the installer's own folder is read-only, as a CD-ROM
// drive is: whatever the user types, a hive holds or a relative path makes of it, no run
// writes to the medium, which every later install reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "system/install_settings.h"
#include "tests/e2e/e2e_fixture.h"
#include "tests/support/tree_bytes.h"

namespace pg::e2e {
namespace {

namespace fs = std::filesystem;
using Script = std::vector<std::string>;

Script Concat(std::initializer_list<Script> parts) {
    Script all;
    for (const Script& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

const std::string kCreateFailed =
    "Error - Target directory could not be created.\nMake sure your directory name does not "
    "contain\nany of the characters: \\ / : * ? \" < > |, or ASCII\ncodes below 32.";

class e2e_medium : public pg::test::OnBothStacksOf<E2eTest> {};

// Sets the program group's folder in the user's Shell Folders key.
void SetProgramsFolder(const std::string& folder) {
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_CURRENT_USER,
                        "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", 0,
                        nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
        0);
    ASSERT_EQ(
        RegSetValueExA(key, "Programs", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                       static_cast<DWORD>(folder.size() + 1)),
        0);
    RegCloseKey(key);
}

struct MediumCase {
    const char* name;
    std::function<void()> prepare;
    Script steps;
    bool completes;  // the install goes through (elsewhere); else the target is refused
};

TEST_P(e2e_medium, NoRunWritesToTheInstallersMedium) {
    const std::string medium = fs::path(SetupPath()).parent_path().string();
    const Script refused = {"click 1007", "answer Yes", "answer OK", "expect-page 107", "close"};
    auto typed = [&](const std::string& target) {
        return Concat({{"click 1001", "expect-page 106", "type 1003 " + target, "click 1001",
                        "expect-page 107"},
                       refused});
    };
    // A whole install into a fresh folder of C:, its program group where the hive says.
    auto whole = [&](const std::string& target) {
        return Concat({{"click 1001", "expect-page 106", "type 1003 " + target, "click 1001",
                        "expect-page 107", "click 1007", "answer Yes", "expect-page 108"},
                       WaitThroughRun(),
                       {"expect-page 109", "click 1014"}});
    };
    const std::vector<MediumCase> cases = {
        {"a typed target on the medium's drive", [] {}, typed("D:\\Pelm\\PageGlow"), false},
        {"a typed target relative to the installer's folder", [] {}, typed("..\\..\\..\\Pelm"),
         false},
        {"a program group on the medium's drive", [] { SetProgramsFolder("D:\\Programs"); },
         whole("C:\\Pelm\\One"), true},
        {"a relative program group", [] { SetProgramsFolder("Programs"); }, whole("C:\\Pelm\\Two"),
         true},
    };
    const pg::test::TreeBytes before = pg::test::ReadTreeBytes(medium);
    for (const MediumCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        SetupResult result = RunSetup(c.steps);
        ExpectCleanExit(result);
        if (c.completes) {
            EXPECT_TRUE(Contains(result.events, {"open", {"109", "Installer - Install complete"}}))
                << Describe(result.events);
        } else {
            EXPECT_TRUE(Contains(result.events, {"box", {"Error", kCreateFailed, "OK"}}))
                << Describe(result.events);
        }
        EXPECT_EQ(pg::test::ChangedPaths(before, pg::test::ReadTreeBytes(medium)),
                  std::set<std::string>{});
    }
}

const std::string kFilesFailed =
    "One or more files failed to be copied,\nThe program may not run without these "
    "files,\ndo you want to continue with install?";
const std::string kNoUninstallFile =
    "Couldn't create uninstall file, you will have to uninstall program by hand.";

struct SavedCase {
    const char* name;
    const char* saved;  // the InstallDir a former run left, relative to the installer's folder
    Script steps;
    std::vector<Event> boxes;
    std::vector<std::string> opened;
    std::string target;  // as the Confirm page shows it
};

// A saved folder is taken as the user left it, so a relative one names a folder on the
// medium. One that exists there is copied into, every copy fails, and the run ends as its
// questions are answered; one that does not is not offered, and the default is used.
TEST_P(e2e_medium, SavedRelativeFolderWritesNothingToTheMedium) {
    const std::string medium = fs::path(SetupPath()).parent_path().string();
    ASSERT_TRUE(fs::is_directory(medium + "/Backgrounds"));
    const Script toConfirm = {"click 1001", "expect-page 106", "click 1001", "expect-page 107"};
    const Script run = Concat({toConfirm, {"click 1007", "expect-page 108"}, WaitThroughRun()});
    const std::vector<SavedCase> cases = {
        {"a saved folder that the medium lacks",
         "NoSuchFolder",
         Concat({toConfirm,
                 {"click 1007", "answer Yes", "expect-page 108"},
                 WaitThroughRun(),
                 {"expect-page 109", "click 1014"}}),
         {{"box", {"Warning", "Target folder could not be found - Create?", "Yes"}}},
         {"101", "106", "107", "108", "109"},
         kDefaultTarget},
        {"a saved folder of the medium, the install given up",
         "Backgrounds",
         Concat({run, {"answer No"}}),
         {{"box", {"Warning", kFilesFailed, "No"}}},
         {"101", "106", "107", "108"},
         "Backgrounds"},
        {"a saved folder of the medium, the install gone on with",
         "Backgrounds",
         Concat({run, {"answer Yes", "answer OK", "expect-page 109", "click 1014"}}),
         {{"box", {"Warning", kFilesFailed, "Yes"}}, {"box", {"Warning", kNoUninstallFile, "OK"}}},
         {"101", "106", "107", "108", "109"},
         "Backgrounds"},
    };
    const pg::test::TreeBytes before = pg::test::ReadTreeBytes(medium);
    for (const SavedCase& c : cases) {
        SCOPED_TRACE(c.name);
        char saved[300] = {};
        std::string(c.saved).copy(saved, sizeof(saved) - 1);
        ASSERT_NE(SaveInstallDir(saved), 0);
        SetupResult result = RunSetup(c.steps);
        ExpectCleanExit(result);
        EXPECT_EQ(OfKind(result.events, "box"), c.boxes) << Describe(result.events);
        EXPECT_EQ(Opened(result.events), c.opened) << Describe(result.events);
        EXPECT_EQ(Last(TextsOf(result.events, 107, 1009)), c.target);
        EXPECT_EQ(pg::test::ChangedPaths(before, pg::test::ReadTreeBytes(medium)),
                  std::set<std::string>{});
    }
}

PG_ON_BOTH_STACKS(e2e_medium);

}  // namespace
}  // namespace pg::e2e
