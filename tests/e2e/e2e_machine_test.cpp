// One setup at a time on a machine, and a machine root that cannot be made: real setup
// processes, started side by side or on a root whose folder refuses it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "system/install_lock.h"
#include "tests/e2e/e2e_fixture.h"
#include "tests/support/tree_bytes.h"

namespace fs = std::filesystem;

namespace pg::e2e {
namespace {

using Script = std::vector<std::string>;

class e2e_machine : public E2eTest {
  protected:
    SetupRun RunOn(const std::string& machineRoot, const Script& script) {
        SetupRun run;
        run.machineRoot = machineRoot;
        run.script = script;
        run.workDir = tmp() + "/run" + std::to_string(++runs_);
        fs::create_directories(run.workDir);
        return run;
    }

    // A setup left at its Welcome page, where it holds the machine: its script waits there for
    // a text that never comes, until the test kills it.
    RunningSetup StartHeldAtWelcome() {
        RunningSetup held = Start(RunOn(root(), {"expect-page 101", "wait-text 1003 never"}));
        EXPECT_GE(held.pid, 0);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!Contains(EventsSoFar(held), {"open", {"101", "Installer - Welcome"}})) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the first setup never showed its Welcome page";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return held;
    }

    static SetupResult Kill(const RunningSetup& running) {
        kill(running.pid, SIGKILL);
        return Wait(running);
    }

  private:
    int runs_ = 0;
};

const Event kRefusedBox{"box", {"Setup", kInstallLockText, "OK"}};

TEST_F(e2e_machine, SecondSetupWhileOneRunsSaysSoAndChangesNothing) {
    RunningSetup first = StartHeldAtWelcome();
    const pg::test::TreeBytes before = pg::test::ReadTreeBytes(root());

    // Both views: the box is the same model box either way.
    for (View view : {View::None, View::Offscreen}) {
        SetupRun second = RunOn(root(), {"answer OK"});
        second.view = view;
        SetupResult result = pg::e2e::Run(second);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        EXPECT_EQ(OfKind(result.events, "box"), std::vector<Event>{kRefusedBox})
            << Describe(result.events);
        EXPECT_TRUE(Opened(result.events).empty()) << Describe(result.events);
        EXPECT_EQ(pg::test::ChangedPaths(before, pg::test::ReadTreeBytes(root())),
                  std::set<std::string>{});
    }

    SetupResult killed = Kill(first);
    EXPECT_EQ(killed.exitCode, 128 + SIGKILL);
}

TEST_F(e2e_machine, AKilledSetupNeverBlocksTheNext) {
    Kill(StartHeldAtWelcome());

    SetupResult next = RunSetup({"expect-page 101", "close"});
    ExpectCleanExit(next);
    EXPECT_EQ(Opened(next.events), std::vector<std::string>{"101"});
    EXPECT_FALSE(Contains(next.events, kRefusedBox));
}

// The names in the machine's dosdevices folder, sorted.
std::vector<std::string> DeviceNames(const std::string& machineRoot) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(machineRoot + "/dosdevices")) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The drive that a killed setup had added for its medium is removed by the next run, as the
// killed one would have at its end; a drive link the user made is kept, even on the letter the
// killed setup had used, once the user has put a link of their own there.
TEST_F(e2e_machine, AKilledSetupsMediumDriveGoesWithTheNextRunAndUsersLinksStay) {
    const std::string devices = root() + "/dosdevices";
    const std::string usersFolder = tmp() + "/users-folder";
    fs::create_directories(usersFolder);
    fs::create_directory_symlink(usersFolder, devices + "/e:");

    Kill(StartHeldAtWelcome());
    ASSERT_TRUE(fs::is_symlink(devices + "/d:")) << "the killed setup had no drive for its medium";
    SetupResult next = RunSetup({"expect-page 101", "close"});
    ExpectCleanExit(next);
    EXPECT_EQ(DeviceNames(root()), (std::vector<std::string>{"c:", "e:"}));
    EXPECT_EQ(fs::read_symlink(devices + "/e:"), usersFolder);

    // Killed again; meanwhile the user puts a link of their own on its letter.
    Kill(StartHeldAtWelcome());
    ASSERT_TRUE(fs::is_symlink(devices + "/d:"));
    fs::remove(devices + "/d:");
    fs::create_directory_symlink(usersFolder, devices + "/d:");
    next = RunSetup({"expect-page 101", "close"});
    ExpectCleanExit(next);
    EXPECT_EQ(DeviceNames(root()), (std::vector<std::string>{"c:", "d:", "e:"}));
    EXPECT_EQ(fs::read_symlink(devices + "/d:"), usersFolder);
}

TEST_F(e2e_machine, SetupsOnTwoMachinesDoNotMeet) {
    RunningSetup first = StartHeldAtWelcome();
    SetupResult other = pg::e2e::Run(RunOn(tmp() + "/other", {"expect-page 101", "close"}));
    ExpectCleanExit(other);
    EXPECT_EQ(Opened(other.events), std::vector<std::string>{"101"});
    Kill(first);
}

// A root whose parent cannot hold it: a box names the root, no page opens, nothing is made.
struct UnmakeableRoot {
    const char* name;
    bool needsOrdinaryUser;  // permission bits do not stop root
    void (*prepare)(const std::string& parent);
};

const UnmakeableRoot kUnmakeable[] = {
    {"parent is a file", false,
     [](const std::string& parent) { pg::test::WriteHostFile(parent, "not a folder"); }},
    {"parent cannot be written", true,
     [](const std::string& parent) {
         fs::create_directories(parent);
         chmod(parent.c_str(), 0555);
     }},
};

TEST_F(e2e_machine, RootThatCannotBeMadeIsNamedInItsOwnBoxAndSetupEnds) {
    for (const auto& c : kUnmakeable) {
        SCOPED_TRACE(c.name);
        if (c.needsOrdinaryUser && geteuid() == 0) {
            std::printf("skipped as root: %s\n", c.name);
            continue;
        }
        const std::string parent = tmp() + "/" + c.name;
        c.prepare(parent);
        const std::string machineRoot = parent + "/machine";
        const pg::test::TreeBytes before = pg::test::ReadTreeBytes(tmp() + "/" + c.name);

        SetupResult result = pg::e2e::Run(RunOn(machineRoot, {"answer OK"}));
        EXPECT_EQ(result.exitCode, 1) << result.output;
        auto boxes = OfKind(result.events, "box");
        ASSERT_EQ(boxes.size(), 1u) << Describe(result.events);
        ASSERT_EQ(boxes[0].fields.size(), 3u);
        EXPECT_EQ(boxes[0].fields[0], "Machine root");
        EXPECT_NE(boxes[0].fields[1].find("The machine root " + machineRoot + " could not be made"),
                  std::string::npos)
            << boxes[0].fields[1];
        EXPECT_EQ(boxes[0].fields[1].find("MSVCRT40"), std::string::npos);
        EXPECT_TRUE(Opened(result.events).empty());
        EXPECT_NE(result.output.find(machineRoot), std::string::npos) << result.output;
        EXPECT_EQ(pg::test::ReadTreeBytes(tmp() + "/" + c.name), before);
    }
}

}  // namespace
}  // namespace pg::e2e
