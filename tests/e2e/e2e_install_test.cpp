// Whole installs of the sample medium by the real setup: the default answers without a view
// and under the offscreen Qt view (with a picture of every page), a second run into the saved
// folder, and Quit Install during the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "engine/manifest.h"
#include "platform/files/machine.h"
#include "tests/e2e/e2e_fixture.h"

namespace fs = std::filesystem;

namespace pg::e2e {
namespace {

using Script = std::vector<std::string>;

const std::string kDefault = kDefaultTarget;
const std::string kCreate = "Target folder could not be found - Create?";

class e2e_install : public pg::test::OnBothStacksOf<E2eTest> {};

Script Concat(std::initializer_list<Script> parts) {
    Script out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// What every completed run shows, whatever the folder.
void ExpectCompletedRun(const SetupResult& result, const std::string& target) {
    ExpectCleanExit(result);
    if (result.exitCode != 0) return;
    const auto& ev = result.events;
    EXPECT_EQ(Opened(ev), (std::vector<std::string>{"101", "106", "107", "108", "109"}))
        << Describe(ev);
    for (const Event& open :
         {Event{"open", {"101", "Installer - Welcome"}},
          Event{"open", {"106", "Installer - Target Folder"}},
          Event{"open", {"107", "Installer - Confirm Details"}}, Event{"open", {"108", ""}},
          Event{"open", {"109", "Installer - Install complete"}}})
        EXPECT_TRUE(Contains(ev, open)) << open.fields[0] << " " << open.fields[1];
    EXPECT_TRUE(Contains(ev, {"hide", {"107"}}));
    EXPECT_TRUE(Contains(ev, {"end", {"108", "1"}}));
    EXPECT_TRUE(Contains(ev, {"shell", {"explore", "C:\\WINDOWS\\Fonts"}})) << Describe(ev);
    EXPECT_EQ(Last(TextsOf(ev, 107, 1009)), target);

    auto status = TextsOf(ev, 108, 1012);
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.front(), "Thread info");
    auto action = TextsOf(ev, 108, 1010);
    ASSERT_FALSE(action.empty());
    EXPECT_EQ(action.front(), "Beginning Install");
    EXPECT_EQ(std::count(action.begin(), action.end(), "Undoing changes"), 0);
    for (const char* shortcut : {"Pageglow", "Uninstaller", "Readme"})
        EXPECT_NE(std::find(status.begin(), status.end(), shortcut), status.end()) << shortcut;
}

Script ToConfirm(const std::string& typed = "") {
    Script steps = {"expect-page 101", "click 1001", "expect-page 106"};
    if (!typed.empty()) steps.push_back("type 1003 " + typed);
    steps.insert(steps.end(), {"click 1001", "expect-page 107"});
    return steps;
}

TEST_P(e2e_install, DefaultAnswersInstallEverythingAndTheKeysCannotCloseTheProgressPage) {
    SetupResult result = RunSetup(Concat({ToConfirm(),
                                          {"wait-text 1009 " + kDefault, "click 1007", "answer Yes",
                                           "expect-page 108", "key esc", "key alt+f4"},
                                          WaitThroughRun(),
                                          {"expect-page 109", "key esc", "click 1014"}}));
    ExpectCompletedRun(result, kDefault);
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(OfKind(result.events, "box"),
              (std::vector<Event>{{"box", {"Warning", kCreate, "Yes"}}}));
    EXPECT_EQ(First(TextsOf(result.events, 106, 1003)), kDefault);
    ExpectInstalled(kDefault, FirstUninstallBlock(kDefault));
}

// A typed folder without a drive is on C:, never the host's folder of that name; the drive the
// medium was given for the run is gone when setup ends.
TEST_P(e2e_install, ADrivelessTargetIsOnDriveCAndTheMediumsDriveGoesWithTheRun) {
    const std::string typed = "\\pgsetup-typed-target";
    ASSERT_FALSE(pg::test::HostExists("/pgsetup-typed-target"));
    SetupResult result = RunSetup(Concat({ToConfirm(typed),
                                          {"click 1007", "answer Yes", "expect-page 108"},
                                          WaitThroughRun(),
                                          {"expect-page 109", "click 1014"}}));
    ASSERT_EQ(result.exitCode, 0) << Describe(result.events);
    EXPECT_TRUE(pg::test::HostExists(host("C:" + typed + "\\PageGlow.exe")));
    EXPECT_TRUE(pg::test::HostExists(root() + "/drive_c/pgsetup-typed-target/Readme.txt"));
    EXPECT_FALSE(pg::test::HostExists("/pgsetup-typed-target"));
    std::vector<std::string> drives;
    for (const auto& entry : fs::directory_iterator(fs::path(root()) / "dosdevices")) {
        drives.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(drives, std::vector<std::string>{"c:"});
}

// The uninstall file and the run's record are written in place: one planted as a second name
// (a hard link) of a file outside the machine is refused by its open handle, and the outside
// file keeps every byte. Refused, the uninstall file takes its own failure path: the warning,
// and the install stands.
TEST_P(e2e_install, AnInPlaceFileWithASecondNameIsNeverWrittenThrough) {
    const struct {
        const char* name;
        bool warned;  // the uninstall file could not be written
    } cases[] = {{"PG.UNI", true}, {"PG.REC", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = "C:\\Linked " + std::string(c.name).substr(3);
        fs::create_directories(host(target));
        const std::string outside = tmp() + "/outside-" + c.name;
        const std::string content = "<UnInstall Infomation>\r\n1 C:\\elsewhere\\kept.txt\r\n";
        pg::test::WriteHostFile(outside, content);
        fs::create_hard_link(outside, host(target) + "/" + c.name);

        Script steps =
            Concat({ToConfirm(target), {"click 1007", "expect-page 108"}, WaitThroughRun()});
        if (c.warned) steps.push_back("answer OK");
        steps.insert(steps.end(), {"expect-page 109", "click 1014"});
        SetupResult result = RunSetup(steps);
        ExpectCompletedRun(result, target);
        ASSERT_EQ(result.exitCode, 0) << Describe(result.events);
        const std::vector<Event> warned = {
            {"box",
             {"Warning",
              "Couldn't create uninstall file, you will have to uninstall program by hand.",
              "OK"}}};
        EXPECT_EQ(OfKind(result.events, "box"), c.warned ? warned : std::vector<Event>{});
        EXPECT_TRUE(pg::test::HostExists(host(target + "\\PageGlow.exe")));
        EXPECT_EQ(pg::test::ReadHostFile(outside), content);
        EXPECT_EQ(fs::hard_link_count(outside), 2u) << "the planted name is left as it was";
    }
}

TEST_P(e2e_install, SecondRunStartsFromTheSavedFolderAndAppendsToTheUninstallFile) {
    const std::string folder = "C:\\Games\\Page Glow";
    SetupResult first = RunSetup(Concat({ToConfirm(folder),
                                         {"click 1007", "answer Yes", "expect-page 108"},
                                         WaitThroughRun(),
                                         {"expect-page 109", "click 1014"}}));
    ExpectCompletedRun(first, folder);
    ASSERT_EQ(first.exitCode, 0);
    ASSERT_EQ(ReadInstallDir().text, folder);

    // The folder exists now, so Install asks nothing; the close box ends Install complete.
    SetupResult second =
        RunSetup(Concat({ToConfirm(),
                         {"wait-text 1003 " + folder, "click 1007", "expect-page 108"},
                         WaitThroughRun(),
                         {"expect-page 109", "close"}}));
    ExpectCompletedRun(second, folder);
    ASSERT_EQ(second.exitCode, 0);
    EXPECT_EQ(First(TextsOf(second.events, 106, 1003)), folder);
    EXPECT_TRUE(OfKind(second.events, "box").empty()) << Describe(second.events);
    ExpectInstalled(folder, FirstUninstallBlock(folder) + RepeatUninstallBlock(folder));
    EXPECT_FALSE(pg::test::HostExists(host(kDefault)));
}

// The installer in the root of a drive: its folder is the bare drive, "D:", and the source
// paths are built on it ("D:\\folder.gif", "D:/Backgrounds\\Bark.jpg").
TEST_P(e2e_install, InstallerInTheRootOfADriveInstallsFromThatDrive) {
    const fs::path drive = fs::path(tmp()) / "drive_d";
    // The medium's files as hard links (a symbolic link out of the drive would not be
    // followed); the program itself as a real copy, since its own path is where its files are
    // looked for.
    const fs::path medium = BuildDir() + "/medium";
    fs::create_directory(drive);
    for (const auto& entry : fs::recursive_directory_iterator(medium)) {
        fs::path to = drive / fs::relative(entry.path(), medium);
        if (entry.is_directory())
            fs::create_directory(to);
        else if (entry.path() != fs::path(SetupPath()))
            fs::create_hard_link(entry.path(), to);
    }
    fs::copy_file(SetupPath(), drive / "setup");
    fs::create_directory_symlink(drive, fs::path(root()) / "dosdevices" / "d:");
    ASSERT_EQ(pg::machine::ToMachine((drive / "setup").string()), "D:\\setup");

    SetupResult result = RunSetup(Concat({ToConfirm(),
                                          {"click 1007", "answer Yes", "expect-page 108"},
                                          WaitThroughRun(),
                                          {"expect-page 109", "click 1014"}}),
                                  View::None, "", (drive / "setup").string());
    ExpectCompletedRun(result, kDefault);
    ASSERT_EQ(result.exitCode, 0);
    auto action = TextsOf(result.events, 108, 1010);
    EXPECT_EQ(std::count(action.begin(), action.end(), "Couldn't copy file"), 0);
    ExpectInstalled(kDefault, FirstUninstallBlock(kDefault));
}

// A folder that exists, typed with a closing separator, and the root of a drive are taken as
// they are: Install asks nothing, and the product lands in them.
TEST_P(e2e_install, AnExistingFolderTypedWithASeparatorOrADriveRootIsATarget) {
    pg::test::MakeHostDirs(host("C:\\Apps"));
    const fs::path drive = fs::path(tmp()) / "drive_e";
    fs::create_directory(drive);
    fs::create_directory_symlink(drive, fs::path(root()) / "dosdevices" / "e:");
    for (const std::string typed : {"C:\\Apps\\", "E:\\", "E:"}) {
        SCOPED_TRACE(typed);
        SetupResult result = RunSetup(Concat({ToConfirm(typed),
                                              {"click 1007", "expect-page 108"},
                                              WaitThroughRun(),
                                              {"expect-page 109", "click 1014"}}));
        ExpectCompletedRun(result, typed);
        EXPECT_TRUE(OfKind(result.events, "box").empty()) << Describe(result.events);
        const std::string folder = typed.back() == ':' ? typed + "\\" : typed;
        EXPECT_TRUE(pg::test::HostExists(host(folder + "PageGlow.exe")));
        EXPECT_TRUE(pg::test::HostExists(host(folder + "Backgrounds\\Bark.jpg")));
        EXPECT_EQ(ReadInstallDir().text, typed);
    }
}

// The progress page's one button is not the default, and the focus that starts on it does
// not make it so: Enter sends IDOK, which the page ignores. Once Tab has come round to the
// button it is the default, and Enter presses it.
TEST_P(e2e_install, EnterQuitsTheInstallOnlyOnceTabHasMadeQuitInstallTheDefault) {
    int first = 0;
    for (int i = 0; i < g_manifestCount && first == 0; ++i)
        if (std::string(g_manifest[i].dir) == "/MoreTemplates" && i > 300) first = i;
    ASSERT_GT(first, 0);
    const int later = first + 300;
    ASSERT_LT(later, g_manifestCount);
    SetupResult result =
        RunSetup(Concat({ToConfirm(),
                         {"click 1007", "answer Yes", "expect-page 108",
                          std::string("wait-text 1012 ") + g_manifest[first].name, "key enter",
                          std::string("wait-text 1012 ") + g_manifest[later].name, "key tab",
                          "key enter", "wait-text 1010 Undoing changes"}}));
    ExpectCleanExit(result);
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(Opened(result.events), (std::vector<std::string>{"101", "106", "107", "108"}));
    EXPECT_TRUE(Contains(result.events, {"end", {"108", "0"}})) << Describe(result.events);
    EXPECT_EQ(ListTree(host(kDefault)), std::vector<std::string>{});
}

TEST_P(e2e_install, QuitInstallUndoesWhatTheRunCreated) {
    // Stop well inside the template tree, after the fonts and many folders and files.
    int stopAt = 0;
    for (int i = 0; i < g_manifestCount && stopAt == 0; ++i)
        if (std::string(g_manifest[i].dir) == "/MoreTemplates" && i > 300) stopAt = i;
    ASSERT_GT(stopAt, 0);
    const auto driveBefore = ListTree(root() + "/drive_c");

    SetupResult result =
        RunSetup(Concat({ToConfirm(),
                         {"click 1007", "answer Yes", "expect-page 108",
                          std::string("wait-text 1012 ") + g_manifest[stopAt].name, "click 1001",
                          "click 1001", "wait-text 1010 Undoing changes"}}));
    ExpectCleanExit(result);
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(Opened(result.events), (std::vector<std::string>{"101", "106", "107", "108"}));
    EXPECT_TRUE(Contains(result.events, {"end", {"108", "0"}})) << Describe(result.events);
    auto action = TextsOf(result.events, 108, 1010);
    EXPECT_EQ(std::count(action.begin(), action.end(), "Couldn't undo changes"), 0);
    // The run had placed a good part of the tree when it saw the request.
    EXPECT_GT(std::count(action.begin(), action.end(), "Copying File"), stopAt / 2);
    EXPECT_EQ(Last(TextsOf(result.events, 108, 1012)), " ");

    // The target folder made on confirming stays, empty; nothing the run journaled is left.
    EXPECT_TRUE(pg::test::HostIsDir(host(kDefault)));
    EXPECT_EQ(ListTree(host(kDefault)), std::vector<std::string>{});
    EXPECT_FALSE(pg::test::HostExists(host(kGroupFolder)));
    EXPECT_EQ(ReadInstallDir().size, -1);
    // What is new on the disk: the target folder chain, and the fonts, which are never
    // journaled. The run stopped before the system directory's records.
    std::vector<std::string> added;
    const auto driveAfter = ListTree(root() + "/drive_c");
    std::set_difference(driveAfter.begin(), driveAfter.end(), driveBefore.begin(),
                        driveBefore.end(), std::back_inserter(added));
    std::vector<std::string> expected = {"Program Files/Pelm", "Program Files/Pelm/Pageglow"};
    for (const auto& font : FontPlacements())
        expected.push_back("WINDOWS/Fonts/" +
                           font.machinePath.substr(font.machinePath.rfind('\\') + 1));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(added, expected);
}

// The walk of the demo and of the README's pictures (scripts/readme-pictures.sh).
TEST_P(e2e_install, OffscreenViewWalkSavesAPictureOfEveryPage) {
    // A folder per stack: the two run at once.
    const std::string pictures = BuildDir() + "/test-pictures/e2e/" + GetParam().name;
    fs::create_directories(pictures);
    const std::vector<std::string> names = {"1-welcome",         "2-target-folder",
                                            "3-confirm-details", "4-create-question",
                                            "5-progress",        "6-install-complete"};
    for (const auto& name : names) fs::remove(pictures + "/" + name + ".png");
    auto shot = [&](int i) { return "shot " + pictures + "/" + names[i] + ".png"; };
    std::string midway = std::string("wait-text 1012 ") + g_manifest[g_manifestCount / 2].name;

    SetupResult result =
        RunSetup(Concat({{"expect-page 101", shot(0), "click 1001", "expect-page 106",
                          "wait-text 1003 " + kDefault, shot(1), "click 1001", "expect-page 107",
                          "wait-text 1009 " + kDefault, shot(2), "click 1007", shot(3),
                          "answer Yes", "expect-page 108", midway, shot(4)},
                         WaitThroughRun(),
                         {"expect-page 109", shot(5), "click 1014"}}),
                 View::Offscreen);
    ExpectCompletedRun(result, kDefault);
    ASSERT_EQ(result.exitCode, 0);
    ExpectInstalled(kDefault, FirstUninstallBlock(kDefault));
    for (const auto& name : names) {
        std::string png = pg::test::ReadHostFile(pictures + "/" + name + ".png");
        EXPECT_GT(png.size(), 1000u) << name;
        EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << name;
    }
}

PG_ON_BOTH_STACKS(e2e_install);

}  // namespace
}  // namespace pg::e2e
