// One setup at a time on a machine, and a machine root that cannot be made: real setup
// processes, started side by side or on a root whose folder refuses it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing.h"
#include "system/install_lock.h"
#include "tests/e2e/e2e_fixture.h"
#include "tests/support/tree_bytes.h"

namespace fs = std::filesystem;

namespace pg::e2e {
namespace {

using Script = std::vector<std::string>;

class e2e_machine : public pg::test::OnBothStacksOf<E2eTest> {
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

TEST_P(e2e_machine, SecondSetupWhileOneRunsSaysSoAndChangesNothing) {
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

// What may stand at the lock file's name, and whether a setup can still hold the lock there.
struct LockPlant {
    const char* name;
    bool lockable;           // the first setup holds it, and a second is turned away as ever
    bool needsOrdinaryUser;  // permission bits do not stop root
    void (*plant)(const std::string& lockPath, const std::string& tmp);
};

const LockPlant kLockPlants[] = {
    // As a lock file that root made in an earlier run is to an ordinary user.
    {"a lock file this user cannot write", true, true,
     [](const std::string& lock, const std::string&) {
         pg::test::WriteHostFile(lock, "");
         chmod(lock.c_str(), 0444);
     }},
    {"a folder", false, false,
     [](const std::string& lock, const std::string&) { fs::create_directory(lock); }},
    {"a link to a file outside", false, false,
     [](const std::string& lock, const std::string& tmp) {
         pg::test::WriteHostFile(tmp + "/outside-lock", "kept");
         fs::create_symlink(tmp + "/outside-lock", lock);
     }},
    {"a link to nothing", false, false,
     [](const std::string& lock, const std::string& tmp) {
         fs::create_symlink(tmp + "/nowhere", lock);
     }},
    {"a pipe", false, false,
     [](const std::string& lock, const std::string&) { mkfifo(lock.c_str(), 0644); }},
};

const char kLockFailedStart[] =
    "Setup could not make sure that no other program is installing or removing Pelm "
    "PageGlow.\n\n";
const char kLockFailedEnd[] = "\n\nNothing was changed.";

// The one box of a setup that could not take the lock, with a reason between its two parts.
void ExpectLockFailedBox(const SetupResult& result) {
    const auto boxes = OfKind(result.events, "box");
    ASSERT_EQ(boxes.size(), 1u) << Describe(result.events);
    ASSERT_EQ(boxes[0].fields.size(), 3u);
    EXPECT_EQ(boxes[0].fields[0], "Setup");
    const std::string& text = boxes[0].fields[1];
    const std::string start = kLockFailedStart, end = kLockFailedEnd;
    ASSERT_GT(text.size(), start.size() + end.size()) << text;
    EXPECT_EQ(text.substr(0, start.size()), start) << text;
    EXPECT_EQ(text.substr(text.size() - end.size()), end) << text;
    EXPECT_NE(text.find("could not be taken"), std::string::npos) << text;
}

// Two setups at once with something planted at the lock's name: where a lock can still be
// held there, the first holds it and the second is turned away; where none can, every setup
// ends at its box. Either way the second changes nothing.
TEST_P(e2e_machine, ALockThatCannotBeTakenEndsEverySetupBeforeItChangesAnything) {
    for (const LockPlant& c : kLockPlants) {
        SCOPED_TRACE(c.name);
        if (c.needsOrdinaryUser && geteuid() == 0) {
            std::printf("skipped as root: %s\n", c.name);
            continue;
        }
        const std::string lock = root() + "/Pelm PageGlow Install.mutex";
        c.plant(lock, tmp());
        const pg::test::TreeBytes before = pg::test::ReadTreeBytes(root());

        if (c.lockable) {
            RunningSetup first = StartHeldAtWelcome();
            SetupResult second = pg::e2e::Run(RunOn(root(), {"answer OK"}));
            EXPECT_EQ(second.exitCode, 0) << second.output;
            EXPECT_EQ(OfKind(second.events, "box"), std::vector<Event>{kRefusedBox})
                << Describe(second.events);
            EXPECT_TRUE(Opened(second.events).empty()) << Describe(second.events);
            Kill(first);
        } else {
            RunningSetup first = Start(RunOn(root(), {"answer OK"}));
            SetupResult second = pg::e2e::Run(RunOn(root(), {"answer OK"}));
            for (const SetupResult& result : {Wait(first), second}) {
                EXPECT_EQ(result.exitCode, 0) << result.output;
                ExpectLockFailedBox(result);
                EXPECT_TRUE(Opened(result.events).empty()) << Describe(result.events);
            }
            EXPECT_EQ(pg::test::ChangedPaths(before, pg::test::ReadTreeBytes(root())),
                      std::set<std::string>{});
        }
        if (fs::exists(tmp() + "/outside-lock")) {
            EXPECT_EQ(pg::test::ReadHostFile(tmp() + "/outside-lock"), "kept");
        }
        fs::remove_all(lock);
        fs::remove_all(tmp() + "/outside-lock");
    }
}

// The global name is given up for the plain one only where the system refuses the name
// itself; any other failure of it (another user's session holds the lock, no memory) leaves
// the lock untaken, where a mutex of the plain name would be one of this session's own.
TEST_P(e2e_machine, OnlyASystemThatRefusesTheGlobalNameTakesThePlainOne) {
    struct Case {
        DWORD globalError;
        InstallLockState state;
    };
    const Case cases[] = {
        {ERROR_PATH_NOT_FOUND, InstallLockState::Taken},
        {ERROR_INVALID_NAME, InstallLockState::Taken},
        {161 /* ERROR_BAD_PATHNAME */, InstallLockState::Taken},
        {ERROR_ACCESS_DENIED, InstallLockState::NotTaken},
        {ERROR_NOT_ENOUGH_MEMORY, InstallLockState::NotTaken},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.globalError);
        pg::faults::FailNth("CreateMutexA", 1, c.globalError);
        InstallLock lock = TakeInstallLock();
        pg::faults::Reset();
        EXPECT_EQ(lock.state, c.state);
        EXPECT_EQ(lock.handle != nullptr, c.state == InstallLockState::Taken);
        if (c.state == InstallLockState::NotTaken) {
            EXPECT_EQ(lock.error, c.globalError);
            const std::string text = InstallLockFailureText(lock.error);
            EXPECT_NE(text.find("(error " + std::to_string(c.globalError) + ")"), std::string::npos)
                << text;
        }
        if (lock.handle) CloseHandle(lock.handle);
    }
    EXPECT_EQ(std::string(InstallLockFailureText(ERROR_ACCESS_DENIED)),
              std::string(kLockFailedStart) +
                  "The install lock could not be taken: Access is denied. (error 5)" +
                  kLockFailedEnd);
}

TEST_P(e2e_machine, AKilledSetupNeverBlocksTheNext) {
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
TEST_P(e2e_machine, AKilledSetupsMediumDriveGoesWithTheNextRunAndUsersLinksStay) {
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

TEST_P(e2e_machine, SetupsOnTwoMachinesDoNotMeet) {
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

TEST_P(e2e_machine, RootThatCannotBeMadeIsNamedInItsOwnBoxAndSetupEnds) {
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

// The one "Machine root" box of a root that is there but cannot be used, naming the root and
// saying why; no page opens.
void ExpectRootRefused(const SetupResult& result, const std::string& machineRoot,
                       const std::string& why) {
    EXPECT_EQ(result.exitCode, 1) << result.output;
    const auto boxes = OfKind(result.events, "box");
    ASSERT_EQ(boxes.size(), 1u) << Describe(result.events);
    ASSERT_EQ(boxes[0].fields.size(), 3u);
    EXPECT_EQ(boxes[0].fields[0], "Machine root");
    EXPECT_NE(boxes[0].fields[1].find("The machine root " + machineRoot + " "), std::string::npos)
        << boxes[0].fields[1];
    EXPECT_NE(boxes[0].fields[1].find(why), std::string::npos) << boxes[0].fields[1];
    EXPECT_TRUE(Opened(result.events).empty()) << Describe(result.events);
}

// A dosdevices that is a link would put the medium's drive link and its marker in the host
// folder it leads to: such a root is refused, and nothing is made there or in the root.
TEST_P(e2e_machine, ADosdevicesThatIsALinkIsRefusedAndNothingIsMadeWhereItLeads) {
    const std::string devices = root() + "/dosdevices";
    const std::string elsewhere = tmp() + "/elsewhere";
    fs::rename(devices, elsewhere);
    fs::create_directory_symlink(elsewhere, devices);
    const pg::test::TreeBytes rootBefore = pg::test::ReadTreeBytes(root());
    const pg::test::TreeBytes elsewhereBefore = pg::test::ReadTreeBytes(elsewhere);

    SetupResult result = pg::e2e::Run(RunOn(root(), {"answer OK"}));
    ExpectRootRefused(result, root(), "dosdevices");
    EXPECT_EQ(pg::test::ReadTreeBytes(root()), rootBefore);
    EXPECT_EQ(pg::test::ReadTreeBytes(elsewhere), elsewhereBefore);
}

// A mount made by the test, taken down again on every way out.
class Mounted {
  public:
    Mounted() = default;
    Mounted(const Mounted&) = delete;
    Mounted& operator=(const Mounted&) = delete;
    ~Mounted() {
        for (auto it = points_.rbegin(); it != points_.rend(); ++it)
            umount2(it->c_str(), MNT_DETACH);
    }
    bool Mount(const char* source, const std::string& target, const char* type, unsigned long flags,
               const char* options = nullptr) {
        if (mount(source, target.c_str(), type, flags, options) != 0) return false;
        if (!(flags & MS_REMOUNT)) points_.push_back(target);
        return true;
    }

  private:
    std::vector<std::string> points_;
};

// A machine root on a read-only file system can take no drive link, lock or hive change: it is
// refused by its own box before the system starts, whether it was booted before the file system
// became read-only or the read-only mount stands where the root would be made.
TEST_P(e2e_machine, ARootOnAReadOnlyFileSystemIsRefusedBeforeTheSystemStarts) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
    struct Case {
        const char* name;
        // Makes the read-only root at machineRoot; false when the system refuses the mount.
        bool (*prepare)(Mounted& mounts, const std::string& booted, const std::string& at);
    };
    const Case cases[] = {
        {"a booted root copied to a tmpfs, then read-only",
         [](Mounted& mounts, const std::string& booted, const std::string& at) {
             fs::create_directories(at);
             if (!mounts.Mount("tmpfs", at, "tmpfs", 0, "size=16m")) return false;
             fs::copy(booted, at, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
             return mounts.Mount("tmpfs", at, "tmpfs", MS_REMOUNT | MS_RDONLY, "size=16m");
         }},
        {"a booted root bound read-only",
         [](Mounted& mounts, const std::string& booted, const std::string& at) {
             fs::create_directories(at);
             return mounts.Mount(booted.c_str(), at, nullptr, MS_BIND) &&
                    mounts.Mount(nullptr, at, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY);
         }},
        {"an empty read-only tmpfs where the root would be made",
         [](Mounted& mounts, const std::string&, const std::string& at) {
             fs::create_directories(at);
             return mounts.Mount("tmpfs", at, "tmpfs", MS_RDONLY, "size=1m");
         }},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string machineRoot = tmp() + "/ro" + std::to_string(++index) + "/machine";
        Mounted mounts;
        if (!c.prepare(mounts, root(), machineRoot)) {
            std::printf("skipped, mounting refused: %s\n", c.name);
            continue;
        }
        const pg::test::TreeBytes before =
            pg::test::ReadTreeBytes(fs::path(machineRoot).parent_path());
        SetupResult result = pg::e2e::Run(RunOn(machineRoot, {"answer OK"}));
        ExpectRootRefused(result, machineRoot, "Read-only file system");
        EXPECT_EQ(pg::test::ReadTreeBytes(fs::path(machineRoot).parent_path()), before);
    }
}

PG_ON_BOTH_STACKS(e2e_machine);

}  // namespace
}  // namespace pg::e2e
