// The round trip with kills: a random machine with the user's own files in and around the
// target; maybe a complete install; then a real setup killed while it places a random record;
// then maybe a setup run again, and the product's real uninstaller, itself maybe killed half-way
// and started again. Afterwards the machine equals its state before, byte for byte, less the
// residue of a round trip (see round_trip_residue.h), the files the installs replaced, the
// target folder made before them, the drive link a killed setup leaves for its medium, and
// what a kill leaves by its nature:
//   - the temporary file of the copy or the link the kill cut short, when no run followed to
//     replace it;
//   - the one thing the killed run had made but not yet noted in its recovery record, and the
//     folders above it that it keeps from being removed.
// A killed uninstaller may have removed itself already; the user then puts the medium's copy in
// the folder again.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/manifest.h"
#include "sample/uninstall/removal.h"
#include "tests/e2e/e2e_fixture.h"
#include "tests/harness/random_target.h"
#include "tests/harness/round_trip_residue.h"
#include "tests/support/tree_bytes.h"

namespace fs = std::filesystem;
using namespace pg::e2e;

namespace {

using Script = std::vector<std::string>;

const std::string kTarget = kDefaultTarget;

// The folder exists before every run here: no Create question. A folder of the user's where
// a file belongs makes its copy fail, and the run then asks whether to go on: Yes.
Script WholeInstall(bool filesFail) {
    Script steps = {"expect-page 101", "click 1001", "expect-page 106", "click 1001",
                    "expect-page 107", "click 1007", "expect-page 108"};
    for (const auto& step : WaitThroughRun()) steps.push_back(step);
    if (filesFail) steps.push_back("answer Yes");
    steps.insert(steps.end(), {"expect-page 109", "click 1014"});
    return steps;
}

// Remove, then through the removal a tenth at a time, so that no single wait lasts long: the
// status line shows the entry at each hundredth of the removal.
Script WholeRemoval(const RemovalPlan& plan) {
    Script steps = {"expect-page 201", "click 2002", "expect-page 202"};
    const std::size_t total = plan.steps.size();
    for (std::size_t tenth = 1; tenth < 10; ++tenth) {
        const std::size_t done = (total * tenth * 10 + 99) / 100;
        if (done > 0 && done < total) {
            const std::string& path = plan.steps[done].path;
            steps.push_back("wait-text 1012 " + path.substr(path.find_last_of("\\/") + 1));
        }
    }
    steps.push_back("answer OK");
    return steps;
}

// Whether a folder stands where one of the target's files belongs.
bool AFileIsBlocked(const std::string& hostTarget) {
    for (int i = 0; i < g_manifestCount; ++i) {
        const ManifestEntry& e = g_manifest[i];
        if ((e.flags & (ENTRY_SKIP | ENTRY_SYSTEM | ENTRY_FONT | ENTRY_DLL | ENTRY_DIRECTORY)) ==
                0 &&
            pg::test::HostIsDir(hostTarget + e.dir + "/" + e.name))
            return true;
    }
    return false;
}

bool IsKillLeftover(const std::string& path) {
    const std::string name = fs::path(path).filename().string();
    return name.rfind(".pgcopy-", 0) == 0 || name.rfind(".pglink-", 0) == 0;
}

bool IsAbove(const std::string& folder, const std::string& path) {
    return path.size() > folder.size() && path.rfind(folder + "/", 0) == 0;
}

class RoundTripKill : public E2eTest,
                      public ::testing::WithParamInterface<std::tuple<int, pg::test::Stack>> {
  protected:
    pg::tuning::Switches Switches() const override { return std::get<1>(GetParam()).switches; }

    // Starts the program on this machine and kills it once its transcript holds the line
    // wanted (or lets it end, when it ends first). True when the kill came before the end.
    bool RunAndKill(const Script& script, const std::string& program, const std::string& line) {
        SetupRun run;
        run.machineRoot = root();
        run.script = script;
        run.program = program;
        run.workDir = tmp() + "/killed" + std::to_string(++kills_);
        fs::create_directories(run.workDir);
        RunningSetup running = Start(run);
        EXPECT_GT(running.pid, 0) << "could not start " << program;
        if (running.pid <= 0) return false;
        const std::string transcript = run.workDir + "/transcript.txt";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        bool killed = false;
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string so_far = pg::test::ReadHostFile(transcript);
            if (so_far.find("\nexit\t") != std::string::npos) break;  // ended by itself
            if (so_far.find(line) != std::string::npos) {
                killed = kill(running.pid, SIGKILL) == 0;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        SetupResult result = Wait(running);
        EXPECT_FALSE(result.timedOut) << result.output;
        // A program that ended by itself before its kill went through cleanly.
        if (!killed || result.exitCode != 128 + SIGKILL) {
            ExpectCleanExit(result);
            return false;
        }
        return true;
    }

    std::string Uninstaller() { return host(kTarget + "\\UnInstall.exe"); }

    // The user puts the medium's uninstaller into the folder when it is not there.
    bool PlaceUninstallerWhenMissing() {
        if (pg::test::HostExists(Uninstaller())) return false;
        fs::copy_file(BuildDir() + "/medium/UnInstall.exe", Uninstaller());
        return true;
    }

    int kills_ = 0;
};

TEST_P(RoundTripKill, AKilledRunStillComesOutAsBeforeLessTheResidue) {
    const unsigned seed = static_cast<unsigned>(std::get<0>(GetParam()));
    std::mt19937 random(seed);
    const std::string medium = BuildDir() + "/medium";
    const std::string target = host(kTarget);
    fs::create_directories(target);
    std::string prepared = pg::harness::FillRandomTarget(random, medium, target);
    // A folder or a file of the user's where the uninstaller belongs (one the killed run may not
    // have replaced yet) would leave nothing to run.
    if (pg::test::HostExists(target + "/UnInstall.exe")) {
        fs::remove_all(target + "/UnInstall.exe");
        prepared += " (its UnInstall.exe taken out)";
    }
    pg::test::WriteHostFile(host("C:\\Program Files\\Pelm") + "/notes.txt", "mine");
    pg::test::WriteHostFile(host("C:\\WINDOWS\\Start Menu\\Programs") + "/Mine.lnk", "mine");
    const pg::test::TreeBytes before = pg::test::ReadTreeBytes(root());
    const bool filesFail = AFileIsBlocked(target);

    const bool installFirst = std::uniform_int_distribution<int>(0, 1)(random) != 0;
    std::vector<int> records;
    for (int i = 0; i < g_manifestCount; ++i)
        if ((g_manifest[i].flags & ENTRY_SKIP) == 0) records.push_back(i);
    const int killAt =
        records[std::uniform_int_distribution<std::size_t>(0, records.size() - 1)(random)];
    const bool installAgain = std::uniform_int_distribution<int>(0, 1)(random) != 0;
    const int removalKillAt = std::uniform_int_distribution<int>(0, 60)(random);  // 0: no kill
    SCOPED_TRACE(
        "seed " + std::to_string(seed) + ": " + (installFirst ? "install, " : "") +
        "kill at record " + std::to_string(killAt + 1) + " (" + g_manifest[killAt].name + ")" +
        (installAgain ? ", install again" : "") +
        (removalKillAt ? ", uninstaller killed at " + std::to_string(removalKillAt) + "%" : "") +
        "; target:" + prepared);

    if (installFirst) {
        SCOPED_TRACE("the first install");
        ExpectCleanExit(RunSetup(WholeInstall(filesFail)));
    }
    const bool setupKilled =
        RunAndKill(WholeInstall(filesFail), "",
                   std::string("\ntext\t108\t1012\t") + g_manifest[killAt].name + "\n");
    if (installAgain) {
        SCOPED_TRACE("the install after the kill");
        ExpectCleanExit(RunSetup(WholeInstall(filesFail)));
    }

    bool placedUninstaller = PlaceUninstallerWhenMissing();
    bool removalKilled = false;
    RemovalPlan plan;
    const bool planned = PlanRemoval(kTarget.c_str(), &plan);
    if (removalKillAt != 0 && planned && !plan.steps.empty()) {
        // The status line shows the entry at each hundredth of the removal.
        const std::size_t total = plan.steps.size();
        const std::size_t step = (total * static_cast<std::size_t>(removalKillAt) + 99) / 100;
        const std::string& path = plan.steps[std::min(step, total - 1)].path;
        removalKilled =
            RunAndKill(WholeRemoval(plan), Uninstaller(),
                       "\ntext\t202\t1012\t" + path.substr(path.find_last_of("\\/") + 1));
    }
    if (removalKillAt == 0 || removalKilled) {
        placedUninstaller = PlaceUninstallerWhenMissing() || placedUninstaller;
        if (PlanRemoval(kTarget.c_str(), &plan)) {
            ExpectCleanExit(RunSetup(WholeRemoval(plan), View::None, "", Uninstaller()));
        } else {
            // Killed after it removed its lists: run again, it says there is nothing to remove.
            SetupResult again = RunSetup({"answer OK"}, View::None, "", Uninstaller());
            ExpectCleanExit(again);
            EXPECT_EQ(OfKind(again.events, "box").size(), 1u) << Describe(again.events);
        }
    }

    const pg::test::TreeBytes after = pg::test::ReadTreeBytes(root());
    const std::string hostTarget = target.substr(root().size());
    std::vector<std::string> added;  // what is new, besides what is left by design
    for (const auto& path : pg::test::ChangedPaths(before, after)) {
        if (pg::harness::IsRoundTripResidue(path) || path.rfind("/dosdevices/", 0) == 0) continue;
        const bool wasThere = before.count(path) != 0, isThere = after.count(path) != 0;
        if (wasThere && isThere && IsAbove(hostTarget, path)) continue;  // replaced by an install
        if (path == hostTarget && wasThere && !isThere) continue;
        // The user's own copy of the uninstaller, when no install was there to list it.
        if (placedUninstaller && path == hostTarget + "/UnInstall.exe" && !wasThere) continue;
        if (wasThere) {
            ADD_FAILURE() << (isThere ? "changed: " : "gone: ") << path;
            continue;
        }
        added.push_back(path);
    }
    // What a kill leaves by its nature, and the folders that keep it.
    std::set<std::string> allowed;
    auto allow = [&](const std::string& path) {
        allowed.insert(path);
        for (fs::path up = fs::path(path).parent_path(); up.string().size() > 1;
             up = up.parent_path())
            allowed.insert(up.string());
    };
    std::string unnoted;  // the deepest new thing that is no temporary file
    if (setupKilled) {
        for (const auto& path : added)
            if (IsKillLeftover(path) && !installAgain) allow(path);
        for (const auto& path : added)
            if (!allowed.count(path) && path.size() > unnoted.size()) unnoted = path;
        if (!unnoted.empty()) allow(unnoted);
    }
    for (const auto& path : added)
        if (!allowed.count(path)) ADD_FAILURE() << "left: " << path;
    if (!unnoted.empty()) std::printf("round trip: unnoted after the kill: %s\n", unnoted.c_str());
    std::printf("round trip figures: setup killed %d, uninstaller killed %d\n", setupKilled ? 1 : 0,
                removalKilled ? 1 : 0);
}

// PGSETUP_HARNESS_KILL_RUNS=N in the environment runs N seeds in place of the build's count.
int KillRuns() {
    const char* asked = std::getenv("PGSETUP_HARNESS_KILL_RUNS");
    return asked ? std::atoi(asked) : PGSETUP_HARNESS_KILL_RUNS;
}

INSTANTIATE_TEST_SUITE_P(Seeds, RoundTripKill,
                         pg::test::OnBothStacks(::testing::Range(1, KillRuns() + 1)),
                         pg::test::NumberOnStack);

}  // namespace
