// The product's uninstaller, run from the install folder after a real install: the machine is
// as before less the residue it leaves by design, what it cannot remove it names, and it keeps
// to the install lock.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/manifest.h"
#include "journal/uninstall_reader.h"
#include "platform/files/machine.h"
#include "sample/uninstall/removal.h"
#include "system/install_lock.h"
#include "tests/e2e/e2e_fixture.h"
#include "tests/support/tree_bytes.h"

namespace fs = std::filesystem;

namespace pg::e2e {
namespace {

using Script = std::vector<std::string>;

const std::string kDefault = kDefaultTarget;
const char kCaption[] = "Pelm PageGlow Uninstall";
const char kRemoved[] = "Pelm PageGlow has been removed from your computer.";

Script Concat(std::initializer_list<Script> parts) {
    Script out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// An install into the default folder with the default answers; the folder exists already
// when 'asked' is false.
Script Install(bool asked = true) {
    Script steps = {"expect-page 101", "click 1001",      "expect-page 106",
                    "click 1001",      "expect-page 107", "click 1007"};
    if (asked) steps.push_back("answer Yes");
    steps.push_back("expect-page 108");
    return Concat({steps, WaitThroughRun(), {"expect-page 109", "click 1014"}});
}

// Remove, then wait through the removal a tenth at a time, so that no single wait lasts long:
// the page's status line shows the entry at each hundredth of the removal.
Script Remove(const std::string& folder) {
    Script steps = {"expect-page 201", "click 2002", "expect-page 202"};
    RemovalPlan plan;
    if (PlanRemoval(folder.c_str(), &plan)) {
        const int total = static_cast<int>(plan.steps.size());
        for (int tenth = 1; tenth < 10; ++tenth) {
            const int done = (total * tenth * 10 + 99) / 100;  // the first step of that hundredth
            if (done > 0 && done < total) {
                const std::string& path = plan.steps[static_cast<std::size_t>(done)].path;
                steps.push_back("wait-text 1012 " + path.substr(path.find_last_of("\\/") + 1));
            }
        }
    }
    steps.push_back("answer OK");
    return steps;
}

// What an install leaves after its uninstaller by design, as paths below the machine root:
// the fonts (they may serve other documents), the DLLs and their registrations and the
// runtime placed in the system folder (shared, and not recorded), the parent of the target
// made on confirming it, the empty settings key, and the machine's own lock files.
bool IsResidue(const std::string& path) {
    static const char* const kPrefixes[] = {"/drive_c/WINDOWS/Fonts/", "/drive_c/WINDOWS/SYSTEM/"};
    for (const char* prefix : kPrefixes)
        if (path.rfind(prefix, 0) == 0) return true;
    static const std::set<std::string> kFiles = {"/system.reg", "/user.reg", "/registry.lock",
                                                 "/Pelm PageGlow Install.mutex",
                                                 "/drive_c/Program Files/Pelm"};
    return kFiles.count(path) != 0;
}

class e2e_uninstall : public pg::test::OnBothStacksOf<E2eTest> {
  protected:
    std::string Uninstaller(const std::string& folder = kDefault) {
        return host(folder + "\\UnInstall.exe");
    }
    std::vector<std::string> Differences(const pg::test::TreeBytes& before) {
        std::vector<std::string> out;
        for (const auto& path : pg::test::ChangedPaths(before, pg::test::ReadTreeBytes(root())))
            if (!IsResidue(path)) out.push_back(path);
        return out;
    }
};

TEST_P(e2e_uninstall, InstallThenUninstallLeavesTheMachineAsBeforeLessTheResidue) {
    const pg::test::TreeBytes before = pg::test::ReadTreeBytes(root());
    ExpectCleanExit(RunSetup(Install()));
    ASSERT_TRUE(pg::test::HostExists(Uninstaller()));
    ASSERT_NE(ReadInstallDir().size, -1);

    // A folder per stack: the two run at once.
    const std::string pictures = BuildDir() + "/test-pictures/e2e/" + GetParam().name;
    fs::create_directories(pictures);
    const std::string confirm = pictures + "/7-uninstall-confirm.png";
    const std::string progress = pictures + "/8-uninstall-progress.png";
    SetupResult removal =
        RunSetup({"expect-page 201", "wait-text 2001 " + kDefault, "shot " + confirm, "click 2002",
                  "expect-page 202", "wait-text 1010 Removing", "shot " + progress, "answer OK"},
                 View::Offscreen, "", Uninstaller());
    ExpectCleanExit(removal);
    EXPECT_TRUE(Contains(removal.events, {"open", {"201", kCaption}})) << Describe(removal.events);
    EXPECT_EQ(OfKind(removal.events, "box"),
              (std::vector<Event>{{"box", {kCaption, kRemoved, "OK"}}}));
    EXPECT_FALSE(TextsOf(removal.events, 202, 1012).empty());

    EXPECT_EQ(Differences(before), std::vector<std::string>{});
    EXPECT_FALSE(pg::test::HostExists(host(kDefault)));
    EXPECT_FALSE(pg::test::HostExists(host(kGroupFolder)));
    EXPECT_EQ(ReadInstallDir().size, -1);
    for (const auto& png : {confirm, progress})
        EXPECT_EQ(pg::test::ReadHostFile(png).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8))
            << png;
}

// Two installs into one folder, the user's own files in and beside it, a listed file changed
// and made read-only: every listed thing goes, the user's files stay, and the closing box
// names the folders that hold them. The links the second install listed again are not named.
TEST_P(e2e_uninstall, TwoInstallsAndTheUsersOwnFiles) {
    ExpectCleanExit(RunSetup(Install()));
    ExpectCleanExit(RunSetup(Install(false)));
    const std::string target = host(kDefault);
    pg::test::WriteHostFile(target + "/my page.htm", "mine");
    pg::test::WriteHostFile(target + "/Backgrounds/my.jpg", "mine too");
    pg::test::WriteHostFile(target + "/Readme.txt", "changed by the user");
    chmod((target + "/Readme.txt").c_str(), 0444);
    const pg::test::TreeBytes before = pg::test::ReadTreeBytes(root());

    SetupResult removal = RunSetup(Remove(kDefault), View::None, "", Uninstaller());
    ExpectCleanExit(removal);
    auto boxes = OfKind(removal.events, "box");
    ASSERT_EQ(boxes.size(), 1u) << Describe(removal.events);
    EXPECT_EQ(boxes[0].fields[2], "OK");
    const std::string text = boxes[0].fields[1];
    EXPECT_NE(text.find("except for:"), std::string::npos) << text;
    EXPECT_NE(text.find("\n" + kDefault + "/Backgrounds (the folder holds other files)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\n" + kDefault + " (the folder holds other files)"), std::string::npos)
        << text;
    EXPECT_EQ(text.find(".lnk"), std::string::npos) << text;

    // Left: the user's files and the folders holding them, nothing else of the install.
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(target))
        left.push_back(entry.path().string().substr(target.size()));
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left,
              (std::vector<std::string>{"/Backgrounds", "/Backgrounds/my.jpg", "/my page.htm"}));
    EXPECT_EQ(pg::test::ReadHostFile(target + "/my page.htm"), "mine");
    EXPECT_FALSE(pg::test::HostExists(host(kGroupFolder)));
    // Outside the folder nothing of the user's was touched.
    for (const auto& path : pg::test::ChangedPaths(before, pg::test::ReadTreeBytes(root())))
        EXPECT_TRUE(IsResidue(path) || path.rfind("/drive_c/Program Files/Pelm/Pageglow", 0) == 0 ||
                    path.rfind("/drive_c/WINDOWS/Start Menu/Programs/Pelm PageGlow", 0) == 0)
            << path;
}

// A setup killed half-way leaves its recovery record beside the (missing) uninstall file, listing
// only what it created; the next setup into the folder takes it in, so that its uninstall file
// lists everything; the uninstaller then leaves the machine as before. Or the uninstaller runs
// straight after the kill and undoes the record itself.
TEST_P(e2e_uninstall, AKilledInstallIsStillUninstalled) {
    for (bool installAgain : {true, false}) {
        SCOPED_TRACE(installAgain ? "installed again after the kill"
                                  : "uninstalled after the kill");
        // The DLL that the first case placed (left by design) would stand where the run is held.
        fs::remove(host("C:\\WINDOWS\\SYSTEM") + "/pgbutton.dll");
        // The user's own copy of a product file, older, so that the run replaces it.
        const std::string target = host(kDefault);
        fs::create_directories(target);
        pg::test::WriteHostFile(target + "/Readme.txt", "the user's own");
        pg::test::SetHostMTime(target + "/Readme.txt", 100000000);
        const pg::test::TreeBytes before = pg::test::ReadTreeBytes(root());

        // The run is held at the copy question of its first DLL (a folder stands where the DLL
        // goes), late in the manifest, and killed there.
        const std::string blocker = host("C:\\WINDOWS\\SYSTEM") + "/pgbutton.dll";
        fs::create_directories(blocker);
        SetupRun run;
        run.machineRoot = root();
        run.script = Install(false);
        run.workDir = tmp() + "/killed" + std::to_string(installAgain);
        fs::create_directories(run.workDir);
        RunningSetup killed = Start(run);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!Contains(EventsSoFar(killed), {"open", {"113", "Could not copy DLL"}}) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        kill(killed.pid, SIGKILL);
        Wait(killed);
        fs::remove(blocker);

        const std::string record = target + "/PG.REC";
        ASSERT_TRUE(pg::test::HostExists(record));
        EXPECT_FALSE(pg::test::HostExists(target + "/PG.UNI"));
        UninstallFileText listed;
        UninstallReadResult read = ParseUninstallText(pg::test::ReadHostFile(record), &listed);
        ASSERT_EQ(read.status, UninstallRead::Read) << read.error;
        ASSERT_EQ(listed.blocks.size(), 1u);
        EXPECT_GT(listed.blocks[0].entries.size(), 100u);
        for (const auto& entry : listed.blocks[0].entries) {
            const std::string path = host(entry.path);
            EXPECT_TRUE(pg::test::HostExists(path)) << entry.path;
            EXPECT_EQ(before.count(path.substr(root().size())), 0u)
                << "was there before: " << entry.path;
        }

        if (installAgain) {
            ExpectCleanExit(RunSetup(Install(false)));
            EXPECT_FALSE(pg::test::HostExists(record));
            // The new run's block lists what the killed run made as its oldest entries.
            UninstallFileText uni;
            ASSERT_EQ(ReadUninstallFile((kDefault + "\\PG.UNI").c_str(), &uni).status,
                      UninstallRead::Read);
            ASSERT_EQ(uni.blocks.size(), 1u);
            const auto& entries = uni.blocks[0].entries;
            ASSERT_GE(entries.size(), listed.blocks[0].entries.size());
            for (std::size_t i = 0; i < listed.blocks[0].entries.size(); ++i)
                EXPECT_EQ(entries[entries.size() - 1 - i].path, listed.blocks[0].entries[i].path);
        }
        // Killed before the uninstaller was placed: the user puts a copy in the folder.
        if (!installAgain) fs::copy_file(BuildDir() + "/medium/UnInstall.exe", Uninstaller());
        ExpectCleanExit(RunSetup(Remove(kDefault), View::None, "", Uninstaller()));
        // What is left of the target is the user's file as the run replaced it.
        // Killed while saving a link, the run leaves the link's temporary file, and with it the
        // program group; the next save of a link there clears it.
        std::vector<std::string> changed;
        const std::string group = "/drive_c/WINDOWS/Start Menu/Programs/Pelm PageGlow";
        for (const auto& path : Differences(before)) {
            const bool linkLeftover =
                !installAgain && (path == group || path.rfind(group + "/.pglink-", 0) == 0);
            const bool usersCopy =
                !installAgain && path == "/drive_c/Program Files/Pelm/Pageglow/UnInstall.exe";
            // A killed setup also leaves the drive link it made for its medium.
            const bool mediumLink = path.rfind("/dosdevices/", 0) == 0;
            if (path != "/drive_c/Program Files/Pelm/Pageglow/Readme.txt" && !linkLeftover &&
                !usersCopy && !mediumLink)
                changed.push_back(path);
        }
        EXPECT_EQ(changed, std::vector<std::string>{});
        fs::remove_all(target);
    }
}

TEST_P(e2e_uninstall, CancelOrTheCloseBoxChangesNothing) {
    ExpectCleanExit(RunSetup(Install()));
    const pg::test::TreeBytes before = pg::test::ReadTreeBytes(root());
    for (const Script& script :
         {Script{"expect-page 201", "click 2003"}, Script{"expect-page 201", "close"}}) {
        SetupResult result = RunSetup(script, View::None, "", Uninstaller());
        ExpectCleanExit(result);
        EXPECT_TRUE(OfKind(result.events, "box").empty()) << Describe(result.events);
        EXPECT_EQ(pg::test::ChangedPaths(before, pg::test::ReadTreeBytes(root())),
                  std::set<std::string>{});
    }
}

// Without a readable list the uninstaller says so and removes nothing; while a setup runs it
// keeps to the install lock.
TEST_P(e2e_uninstall, NoListOrADamagedOneOrASetupRunningRemovesNothing) {
    ExpectCleanExit(RunSetup(Install()));
    const std::string uni = host(kDefault + "\\PG.UNI");
    const std::string written = pg::test::ReadHostFile(uni);

    pg::test::WriteHostFile(
        uni, "<UnInstall Infomation>\r\n1 " + kDefault + "\\Readme.txt\r\nnot an entry\r\n1 x\r\n");
    pg::test::TreeBytes before = pg::test::ReadTreeBytes(root());
    SetupResult damaged = RunSetup({"answer OK"}, View::None, "", Uninstaller());
    ExpectCleanExit(damaged);
    auto boxes = OfKind(damaged.events, "box");
    ASSERT_EQ(boxes.size(), 1u) << Describe(damaged.events);
    EXPECT_NE(boxes[0].fields[1].find("is damaged at line 3: "), std::string::npos)
        << boxes[0].fields[1];
    EXPECT_TRUE(Opened(damaged.events).empty());
    EXPECT_EQ(pg::test::ChangedPaths(before, pg::test::ReadTreeBytes(root())),
              std::set<std::string>{});

    pg::test::WriteHostFile(uni, written);
    RunningSetup held = [&] {
        SetupRun run;
        run.machineRoot = root();
        run.script = {"expect-page 101", "wait-text 1003 never"};
        run.workDir = tmp() + "/held";
        fs::create_directories(run.workDir);
        return Start(run);
    }();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!Contains(EventsSoFar(held), {"open", {"101", "Installer - Welcome"}}) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    before = pg::test::ReadTreeBytes(root());
    SetupResult locked = RunSetup({"answer OK"}, View::None, "", Uninstaller());
    kill(held.pid, SIGKILL);
    Wait(held);
    ExpectCleanExit(locked);
    EXPECT_EQ(OfKind(locked.events, "box"),
              (std::vector<Event>{{"box", {kCaption, kInstallLockText, "OK"}}}));
    EXPECT_EQ(pg::test::ChangedPaths(before, pg::test::ReadTreeBytes(root())),
              std::set<std::string>{});
}

// An uninstaller that cannot take the install lock (a folder or a link where its file goes)
// cannot know that no setup runs: it says so in setup's own box and removes nothing.
TEST_P(e2e_uninstall, ALockThatCannotBeTakenRemovesNothing) {
    ExpectCleanExit(RunSetup(Install()));
    const std::string lock = root() + "/Pelm PageGlow Install.mutex";
    for (const bool asLink : {false, true}) {
        SCOPED_TRACE(asLink ? "a link" : "a folder");
        fs::remove_all(lock);
        if (asLink) {
            fs::create_symlink(tmp() + "/nowhere", lock);
        } else {
            fs::create_directory(lock);
        }
        const pg::test::TreeBytes before = pg::test::ReadTreeBytes(root());
        SetupResult refused = RunSetup({"answer OK"}, View::None, "", Uninstaller());
        ExpectCleanExit(refused);
        const auto boxes = OfKind(refused.events, "box");
        ASSERT_EQ(boxes.size(), 1u) << Describe(refused.events);
        EXPECT_EQ(boxes[0].fields[0], "Setup");
        EXPECT_EQ(boxes[0].fields[1].find("Setup could not make sure that no other program is "
                                          "installing or removing Pelm PageGlow.\n\n"),
                  0u)
            << boxes[0].fields[1];
        EXPECT_TRUE(Opened(refused.events).empty());
        EXPECT_EQ(pg::test::ChangedPaths(before, pg::test::ReadTreeBytes(root())),
                  std::set<std::string>{});
    }
}

PG_ON_BOTH_STACKS(e2e_uninstall);

}  // namespace
}  // namespace pg::e2e
