// The real setup, killed at a random moment of an install, a replacing install or the undoing
// of a quit one: while it copies, registers DLLs in the hives, writes PG.UNI or rolls back.
// After each kill:
//   - no product, system or font file stands torn: each holds what it held before or the whole
//     copy of the medium's file, with its mode;
//   - each hive still holds every key it held before, and the registry reads every key in it;
//   - PG.UNI reads as whole blocks (only a block's last line may be cut short);
// and a rerun of setup completes, after which every file is a whole copy and no temporary
// file of a copy is left. Each test prints its figures on a line starting "crash figures".
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <thread>

#include "engine/manifest.h"
#include "platform/files/machine.h"
#include "platform/win32.h"
#include "tests/crash/crash_checks.h"
#include "tests/e2e/install_checks.h"
#include "tests/e2e/setup_process.h"
#include "tests/harness/tree_snapshot.h"
#include "tests/support/machine_fixture.h"

namespace fs = std::filesystem;
using namespace pg::e2e;
using pg::harness::EntryInfo;

namespace {

using Script = std::vector<std::string>;

Script Concat(std::initializer_list<Script> parts) {
    Script out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

Script WaitThroughRun() {
    Script steps;
    for (int i = 400; i < g_manifestCount; i += 400)
        if ((g_manifest[i].flags & ENTRY_SKIP) == 0)
            steps.push_back(std::string("wait-text 1012 ") + g_manifest[i].name);
    return steps;
}

// Through the pages to Install; the question to create the folder comes only when it is new.
Script ToProgress(bool targetExists) {
    Script steps = {"expect-page 101", "click 1001",      "expect-page 106",
                    "click 1001",      "expect-page 107", "click 1007"};
    if (!targetExists) steps.push_back("answer Yes");
    steps.push_back("expect-page 108");
    return steps;
}

Script WholeRun(bool targetExists) {
    return Concat({ToProgress(targetExists), WaitThroughRun(), {"expect-page 109", "click 1014"}});
}

// Quit Install after record stopAt: the run rolls back what it made.
Script QuitRun(bool targetExists, int stopAt) {
    return Concat({ToProgress(targetExists),
                   {std::string("wait-text 1012 ") + g_manifest[stopAt].name, "click 1001",
                    "click 1001", "wait-text 1010 Undoing changes"}});
}

void CopyTree(const std::string& from, const std::string& to) {
    // cp -a keeps modes, times and extended attributes, as the machine had them.
    const std::string command = "cp -a '" + from + "' '" + to + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

int KillsOfThisShard(int shard) {
    int kills = PGSETUP_CRASH_KILLS;
    if (const char* asked = std::getenv("PGSETUP_CRASH_KILLS")) kills = std::atoi(asked);
    return kills / PGSETUP_CRASH_SHARDS + (shard < kills % PGSETUP_CRASH_SHARDS ? 1 : 0);
}

HKEY RootOf(const std::string& name) {
    if (name == "HKEY_LOCAL_MACHINE") return HKEY_LOCAL_MACHINE;
    if (name == "HKEY_CURRENT_USER") return HKEY_CURRENT_USER;
    if (name == "HKEY_CLASSES_ROOT") return HKEY_CLASSES_ROOT;
    return nullptr;
}

struct Figures {
    int kills = 0;         // runs killed before they ended
    int endedFirst = 0;    // runs that ended before their kill came
    int tornFiles = 0;     // files found torn after a kill
    int hivesChecked = 0;  // hive files parsed and compared after a kill
    int badHives = 0;
    int badUninstallFiles = 0;
    int reruns = 0;     // reruns that completed
    int leftovers = 0;  // temporary files found after a rerun
};

class CrashTest : public pg::test::MachineStacksTestWith<int> {
  protected:
    void TearDown() override {
        pg::machine::UseRoot(root(), Switches());
        MachineTest::TearDown();
    }

    SetupResult RunOn(const std::string& machine, const Script& script, RunningSetup* running,
                      std::chrono::microseconds killAfter) {
        SetupRun run;
        run.machineRoot = machine;
        run.script = script;
        run.workDir = machine + ".run";
        fs::create_directories(run.workDir);
        if (!running) return pg::e2e::Run(run);
        *running = pg::e2e::Start(run);
        std::this_thread::sleep_for(killAfter);
        if (running->pid > 0) kill(running->pid, SIGKILL);
        return pg::e2e::Wait(*running);
    }

    // Every record's file in a machine: its host path, and the medium's file it copies.
    std::vector<std::pair<std::string, std::string>> FilesOf(const std::string& machine) {
        pg::machine::UseRoot(machine, Switches());
        std::vector<std::pair<std::string, std::string>> files;
        for (const auto& list :
             {TargetPlacements(kDefaultTarget), SystemPlacements(), FontPlacements()}) {
            for (const auto& p : list) {
                if (p.directory) continue;
                auto host = pg::machine::ToHost(p.machinePath);
                if (host) files.emplace_back(*host, p.sourceHost);
            }
        }
        return files;
    }

    // A file is whole when it holds the medium's bytes and mode, or what it held before.
    bool Whole(const std::string& path, const std::string& source,
               const std::map<std::string, EntryInfo>& before) {
        auto now = pg::harness::SnapshotOne(path);
        if (!now) return true;  // not placed (yet, or any more)
        const EntryInfo& medium = Medium(source);
        if (now->content == medium.content && now->size == medium.size && now->mode == medium.mode)
            return true;
        auto old = before.find(path);
        return old != before.end() && old->second.content == now->content &&
               old->second.size == now->size;
    }

    const EntryInfo& Medium(const std::string& source) {
        auto it = medium_.find(source);
        if (it == medium_.end())
            it = medium_.emplace(source, *pg::harness::SnapshotOne(source)).first;
        return it->second;
    }

    // Each hive holds every key it held before, and the registry opens every key in it.
    void CheckHives(const std::string& machine, const std::string& templ, Figures& figures) {
        pg::machine::UseRoot(machine, Switches());
        for (const char* hive : {"system.reg", "user.reg"}) {
            const std::string text = pg::test::ReadHostFile(machine + "/" + hive);
            const auto keys = pg::crash::KeysOf(text);
            bool good = true;
            for (const auto& key : pg::crash::KeysOf(pg::test::ReadHostFile(templ + "/" + hive))) {
                if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
                    ADD_FAILURE() << hive << " lost the key " << key;
                    good = false;
                }
            }
            for (const auto& key : keys) {
                const std::size_t slash = key.find('\\');
                HKEY rootKey = RootOf(key.substr(0, slash));
                if (!rootKey) continue;  // a root the installer does not use
                HKEY opened = nullptr;
                const std::string sub = slash == std::string::npos ? "" : key.substr(slash + 1);
                if (RegOpenKeyExA(rootKey, sub.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) {
                    ADD_FAILURE() << hive << ": the registry cannot open " << key;
                    good = false;
                    continue;
                }
                RegCloseKey(opened);
            }
            ++figures.hivesChecked;
            if (!good) ++figures.badHives;
        }
    }

    std::map<std::string, EntryInfo> medium_;
};

TEST_P(CrashTest, KilledRunsLeaveNothingTornAndARerunRepairsEverything) {
    const int shard = Value();
    const int kills = KillsOfThisShard(shard);
    if (kills == 0) GTEST_SKIP() << "no kills for this shard";
    std::mt19937 random(static_cast<unsigned>(20261218 + shard));

    // Two machines to start from: freshly booted, and with one whole install made.
    const std::string fresh = tmp() + "/fresh";
    const std::string installed = tmp() + "/installed";
    CopyTree(root(), fresh);
    CopyTree(root(), installed);
    const auto started = std::chrono::steady_clock::now();
    SetupResult first = RunOn(installed, WholeRun(false), nullptr, {});
    const auto runTime = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - started);
    ASSERT_EQ(first.exitCode, 0) << first.output;

    Figures figures;
    for (int k = 0; k < kills; ++k) {
        const bool fromInstalled = k % 2 == 1;
        const std::string& templ = fromInstalled ? installed : fresh;
        const std::string machine = tmp() + "/m" + std::to_string(k);
        CopyTree(templ, machine);
        const auto before = pg::harness::SnapshotTree(machine + "/drive_c");
        const bool quit = std::uniform_int_distribution<int>(0, 3)(random) == 0;
        const int stopAt = std::uniform_int_distribution<int>(300, g_manifestCount - 300)(random);
        const Script script = quit ? QuitRun(fromInstalled, stopAt) : WholeRun(fromInstalled);
        const auto killAfter = std::chrono::microseconds(std::uniform_int_distribution<long>(
            0, static_cast<long>(runTime.count() * 9 / 10))(random));
        SCOPED_TRACE("kill " + std::to_string(k) + (fromInstalled ? ", replacing" : ", new") +
                     (quit ? ", quit" : "") + " after " + std::to_string(killAfter.count()) +
                     " us");

        RunningSetup running;
        SetupResult killed = RunOn(machine, script, &running, killAfter);
        if (killed.exitCode == 128 + SIGKILL)
            ++figures.kills;
        else
            ++figures.endedFirst;

        for (const auto& [path, source] : FilesOf(machine)) {
            if (!Whole(path, source, before)) {
                ADD_FAILURE() << "torn after the kill: " << path;
                ++figures.tornFiles;
            }
        }
        CheckHives(machine, templ, figures);
        pg::machine::UseRoot(machine, Switches());
        if (auto uni = pg::machine::ToHost(std::string(kDefaultTarget) + "\\PG.UNI");
            uni && pg::test::HostExists(*uni)) {
            const auto problems = pg::crash::BlockProblems(pg::test::ReadHostFile(*uni));
            for (const auto& problem : problems) ADD_FAILURE() << "PG.UNI: " << problem;
            if (!problems.empty()) ++figures.badUninstallFiles;
        }

        // The rerun completes and leaves every file whole, and no temporary file.
        const bool targetExists = pg::machine::ToHost(kDefaultTarget) &&
                                  pg::test::HostIsDir(*pg::machine::ToHost(kDefaultTarget));
        SetupResult rerun = RunOn(machine, WholeRun(targetExists), nullptr, {});
        EXPECT_EQ(rerun.exitCode, 0) << rerun.output;
        const bool completed = rerun.exitCode == 0 && !rerun.events.empty() &&
                               rerun.events.back() == (Event{"exit", {"0"}});
        bool repaired = completed;
        for (const auto& [path, source] : FilesOf(machine)) {
            if (!pg::harness::SnapshotOne(path) || !Whole(path, source, before)) {
                ADD_FAILURE() << "not repaired by the rerun: " << path;
                repaired = false;
            }
        }
        for (const auto& [path, info] : pg::harness::SnapshotTree(machine + "/drive_c")) {
            if (fs::path(path).filename().string().rfind(".pgcopy-", 0) == 0) {
                ADD_FAILURE() << "left after the rerun: " << path;
                ++figures.leftovers;
                repaired = false;
            }
        }
        if (repaired) ++figures.reruns;
        pg::machine::UseRoot(root(), Switches());
        std::error_code ec;
        fs::remove_all(machine, ec);
        fs::remove_all(machine + ".run", ec);
    }
    std::printf(
        "crash figures: shard %d kills %d ended-first %d torn %d hives-checked %d bad-hives %d "
        "bad-uninstall-files %d reruns-repaired %d leftovers %d\n",
        shard, figures.kills, figures.endedFirst, figures.tornFiles, figures.hivesChecked,
        figures.badHives, figures.badUninstallFiles, figures.reruns, figures.leftovers);
}

INSTANTIATE_TEST_SUITE_P(Shards, CrashTest,
                         pg::test::OnBothStacks(::testing::Range(0, PGSETUP_CRASH_SHARDS)),
                         pg::test::NumberOnStack);

}  // namespace
