// A fresh machine root: its layout, booting it once, and two processes booting it at once.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/files/machine.h"
#include "tests/platform_files/files_helpers.h"
#include "tests/support/machine_fixture.h"

namespace pg::test {
namespace {

namespace fs = std::filesystem;

// Checks a machine root on the host's own file system: what a fresh one holds, that booting it
// again leaves it alone, and that it stays whole when processes race or swap its folders. The
// fixture hands each BootTest case a root that is already booted, so the first case only looks,
// while later ones boot further roots under tmp(). DefaultRootTest stands apart: it needs no root,
// only three environment variables, which it puts back afterwards.
class BootTest : public pg::test::OnBothStacksOf<MachineTest> {};

TEST_P(BootTest, FreshRootHasTheWindowsLayout) {
    const std::string c = root() + "/drive_c";
    for (const char* folder :
         {"WINDOWS", "WINDOWS/SYSTEM", "WINDOWS/Fonts", "WINDOWS/Start Menu/Programs",
          "WINDOWS/All Users/Start Menu/Programs", "Program Files"}) {
        EXPECT_TRUE(HostIsDir(c + "/" + folder)) << folder;
    }
    EXPECT_TRUE(fs::is_symlink(root() + "/dosdevices/c:"));
    // The target is relative to dosdevices, so the link still leads into the root if the whole
    // root is moved.
    EXPECT_EQ(fs::read_symlink(root() + "/dosdevices/c:"), "../drive_c");
    EXPECT_TRUE(fs::is_regular_file(c + "/WINDOWS/SYSTEM/OLEAUT32.DLL"));
    EXPECT_TRUE(fs::is_regular_file(c + "/WINDOWS/SYSTEM/MSVCRT40.DLL"));
    // An empty placeholder would pass the regular file checks above.
    EXPECT_GT(fs::file_size(c + "/WINDOWS/SYSTEM/OLEAUT32.DLL"), 0u);
    EXPECT_EQ(machine::SystemHivePath(), root() + "/system.reg");
    EXPECT_EQ(machine::UserHivePath(), root() + "/user.reg");
    EXPECT_TRUE(HostExists(machine::SystemHivePath()));
    EXPECT_TRUE(HostExists(machine::UserHivePath()));
    EXPECT_EQ(machine::Root(), root());
}

TEST_P(BootTest, BootingAnExistingRootChangesNothing) {
    const std::string marker = root() + "/drive_c/WINDOWS/marker.txt";
    WriteHostFile(marker, "kept");
    // A file that a first boot creates is taken away; if it came back, the second boot would have
    // refilled a root already in use.
    fs::remove(root() + "/drive_c/WINDOWS/SYSTEM/MSVCRT40.DLL");
    machine::Boot(root());
    machine::UseRoot(root(), Switches());
    EXPECT_EQ(ReadHostFile(marker), "kept");
    EXPECT_FALSE(HostExists(root() + "/drive_c/WINDOWS/SYSTEM/MSVCRT40.DLL"));
}

TEST_P(BootTest, AnEmptyFolderIsBooted) {
    // The folder exists but holds nothing, so its mere existence must not count as already booted.
    const std::string other = tmp() + "/empty-root";
    MakeHostDirs(other);
    machine::Boot(other);
    EXPECT_TRUE(HostIsDir(other + "/drive_c/WINDOWS/SYSTEM"));
}

// Both processes wait on one pipe so that their boots overlap; the root must come out whole
// and no half-built folder may stay beside it.
TEST_P(BootTest, TwoProcessesBootOneRootAtOnce) {
    const std::string shared = tmp() + "/shared/machine";
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    pid_t children[2];
    for (pid_t& child : children) {
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A child that kept its own copy of the write end would hold the pipe open and wait
            // for itself forever.
            close(gate[1]);
            char go;
            if (read(gate[0], &go, 1) != 0) _exit(2);  // wait for end of file
            machine::Boot(shared);
            // Exit codes: 0 for a whole root, 1 for a missing file, 2 above for a broken gate.
            // _exit keeps the child from running the test program's own teardown.
            _exit(HostExists(shared + "/drive_c/WINDOWS/SYSTEM/MSVCRT40.DLL") ? 0 : 1);
        }
    }
    close(gate[0]);
    close(gate[1]);  // end of file releases both at once
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // A build folder left by either process would show up here as a second name.
    EXPECT_EQ(HostNames(tmp() + "/shared"), std::vector<std::string>{"machine"});
    EXPECT_TRUE(HostIsDir(shared + "/drive_c/Program Files"));
    EXPECT_TRUE(HostExists(shared + "/user.reg"));
}

// A dosdevices swapped for a link by another process, before the drives are first looked at or
// after: the medium's drive link and its marker are made in the root's own folder or nowhere,
// never in the host folder the link leads to.
TEST_P(BootTest, ADosdevicesSwappedForALinkLeadsNoDriveLinkOutOfTheRoot) {
    const std::string medium = tmp() + "/medium";
    fs::create_directories(medium);
    struct Case {
        const char* name;
        bool drivesLookedAtFirst;
    };
    for (const Case c : {Case{"swapped before", false}, Case{"swapped after", true}}) {
        SCOPED_TRACE(c.name);
        const std::string machineRoot = tmp() + "/" + c.name;
        machine::UseRoot(machineRoot);
        const std::string devices = machineRoot + "/dosdevices";
        const std::string moved = tmp() + "/moved-" + c.name;
        const std::string elsewhere = tmp() + "/elsewhere-" + c.name;
        fs::create_directories(elsewhere);
        if (c.drivesLookedAtFirst) {
            // Resolving a C: path makes the drives known before the swap; the other case leaves
            // that to AddMediumDrive, which then meets the link.
            ASSERT_TRUE(machine::ToHost("C:\\WINDOWS").has_value());
        }
        // The real folder lives on under another name, so a link made in it can be told from one
        // made through the swapped path.
        fs::rename(devices, moved);
        fs::create_directory_symlink(elsewhere, devices);

        const std::string drive = machine::AddMediumDrive(medium);
        EXPECT_TRUE(fs::is_empty(elsewhere)) << drive;
        if (c.drivesLookedAtFirst) {
            EXPECT_EQ(drive, "D:\\");
            EXPECT_TRUE(fs::is_symlink(moved + "/d:"));
        } else {
            EXPECT_EQ(drive, "");
        }
        EXPECT_NE(machine::RootFailure(), "");
        // Going back to the fixture's root also ends the use of this round's root before the next
        // begins.
        machine::UseRoot(root());  // the added link goes with the root
        EXPECT_FALSE(fs::exists(moved + "/d:"));
        EXPECT_TRUE(fs::is_empty(elsewhere));
    }
}

class DefaultRootTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : {"PGSETUP_MACHINE", "XDG_DATA_HOME", "HOME"}) {
            const char* value = std::getenv(name);
            // Unset and empty are kept apart, and the value is copied because setenv may
            // invalidate what getenv returned.
            saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The choices are peeled off in order of precedence: PGSETUP_MACHINE is taken as it stands,
// XDG_DATA_HOME gets pgsetup/machine appended, and HOME gets .local/share before that.
TEST_F(DefaultRootTest, EnvironmentChoosesTheRoot) {
    setenv("HOME", "/home/someone", 1);
    setenv("XDG_DATA_HOME", "/data", 1);
    setenv("PGSETUP_MACHINE", "/elsewhere/m", 1);
    EXPECT_EQ(machine::DefaultRoot(), "/elsewhere/m");
    unsetenv("PGSETUP_MACHINE");
    EXPECT_EQ(machine::DefaultRoot(), "/data/pgsetup/machine");
    // Set but empty counts as unset, so the root falls back to HOME.
    setenv("XDG_DATA_HOME", "", 1);
    EXPECT_EQ(machine::DefaultRoot(), "/home/someone/.local/share/pgsetup/machine");
    setenv("XDG_DATA_HOME", "relative/path", 1);  // ignored, as XDG says
    EXPECT_EQ(machine::DefaultRoot(), "/home/someone/.local/share/pgsetup/machine");
}

PG_ON_BOTH_STACKS(BootTest);

}  // namespace
}  // namespace pg::test
