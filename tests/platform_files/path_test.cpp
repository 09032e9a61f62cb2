// Machine paths to host paths and back: drives, separators, host and relative paths, and
// names found ignoring case but kept as spelt.
#include <unistd.h>

#include <filesystem>

#include "platform/files/machine.h"
#include "platform/win32.h"
#include "tests/platform_files/files_helpers.h"
#include "tests/support/machine_fixture.h"

namespace pg::test {
namespace {

namespace fs = std::filesystem;

// Checks the mapping between machine paths and host paths in both directions, against a real
// folder tree below root(). Expected values are mostly strings built on driveC_, the resolved host
// folder of drive C:, while some tests change the tree through the Win32 calls or straight on the
// host and then ask again. Lookups therefore have to follow the disk as it is now, not as it was
// at the last call. Relative paths hang on the machine's current folder, which is state apart from
// the host process's working folder.
class PathTest : public pg::test::OnBothStacksOf<MachineTest> {
  protected:
    // The base set-up runs first because fs::canonical throws when the drive's folder does not
    // exist.
    void SetUp() override {
        MachineTest::SetUp();
        // Results are compared as plain strings, so links on the way to the root are resolved
        // here; an unresolved spelling of the same folder would not compare equal.
        driveC_ = fs::canonical(root() + "/drive_c").string();
        // A lower-case name on disk lets the table below ask for LOWER.DLL; msvcrt40.dll tests the
        // opposite direction.
        WriteHostFile(driveC_ + "/WINDOWS/SYSTEM/lower.dll", "x");
    }
    std::string driveC_;
};

struct Mapping {
    const char* machine;
    // Appended to driveC_ as it stands, so it begins with a slash, or is empty for the drive's
    // folder itself.
    const char* hostUnderC;  // expected host path below drive C:'s folder
};

TEST_P(PathTest, DrivePathsMapThroughTheDriveLink) {
    // Two rules meet in these cases. A ".." at the top of the drive stays there, so
    // C:\..\..\WINDOWS is still /WINDOWS. Names take the disk's spelling as long as they exist: in
    // the new.lnk case the four folders are respelt and the missing file is not. Below a missing
    // folder nothing is looked up, so C:\Missing\windows keeps its small "windows" although the
    // drive has a WINDOWS at its top.
    const Mapping cases[] = {
        {"C:\\WINDOWS", "/WINDOWS"},
        {"C:/WINDOWS/SYSTEM", "/WINDOWS/SYSTEM"},
        {"c:\\WINDOWS/Fonts\\", "/WINDOWS/Fonts"},
        {"C:\\\\WINDOWS//SYSTEM", "/WINDOWS/SYSTEM"},
        {"C:", ""},
        {"C:\\", ""},
        {"c:/", ""},
        {"C:\\WINDOWS\\.\\SYSTEM", "/WINDOWS/SYSTEM"},
        {"C:\\WINDOWS\\..\\Program Files", "/Program Files"},
        {"C:\\..\\..\\WINDOWS", "/WINDOWS"},
        // Found ignoring case, whatever component differs.
        {"c:\\windows\\system", "/WINDOWS/SYSTEM"},
        {"C:\\program files", "/Program Files"},
        {"c:\\windows\\start menu\\PROGRAMS", "/WINDOWS/Start Menu/Programs"},
        {"C:\\WINDOWS\\SYSTEM\\msvcrt40.dll", "/WINDOWS/SYSTEM/MSVCRT40.DLL"},
        {"C:\\WINDOWS\\SYSTEM\\LOWER.DLL", "/WINDOWS/SYSTEM/lower.dll"},
        {"c:\\windows\\all users\\start menu\\programs\\new.lnk",
         "/WINDOWS/All Users/Start Menu/Programs/new.lnk"},
        // Missing components keep their spelling; existing ones above them are found.
        {"C:\\program files\\Pelm\\PageGlow", "/Program Files/Pelm/PageGlow"},
        {"C:\\WINDOWS\\SYSTEM\\New.Dll", "/WINDOWS/SYSTEM/New.Dll"},
        {"C:\\Missing\\windows", "/Missing/windows"},
    };
    for (const auto& c : cases) {
        // The result is an optional compared whole, so a refused path shows up as a failed
        // expectation and is never dereferenced.
        EXPECT_EQ(machine::ToHost(c.machine), driveC_ + c.hostUnderC) << c.machine;
    }
}

TEST_P(PathTest, PathsThatCannotBeMappedAreRefused) {
    EXPECT_EQ(machine::ToHost(""), std::nullopt);
    EXPECT_EQ(machine::ToHost("Q:\\WINDOWS"), std::nullopt);
    EXPECT_EQ(machine::ToHost("q:"), std::nullopt);
    EXPECT_EQ(machine::ToHost("C:\\" + std::string(5000, 'a')), std::nullopt);
    // Starts at 2 characters and grows by 9 a turn, so it stops after 467 names at 4205
    // characters. Each name is short; only the path as a whole is too long, unlike the single
    // 5000-letter name above.
    std::string deep = "C:";
    while (deep.size() < 4200) deep += "\\abcdefgh";
    EXPECT_EQ(machine::ToHost(deep), std::nullopt);
}

TEST_P(PathTest, DrivesAreAddedByAddingLinks) {
    const std::string data = tmp() + "/data";
    MakeHostDirs(data + "/Setup");
    // The link alone makes the drive: its name is the small letter and a colon, and the lookups
    // below accept either case.
    fs::create_symlink(data, root() + "/dosdevices/d:");
    const std::string canonical = fs::canonical(data).string();
    EXPECT_EQ(machine::ToHost("D:\\SETUP\\x.txt"), canonical + "/Setup/x.txt");
    EXPECT_EQ(machine::ToHost("d:/setup"), canonical + "/Setup");
    // ToMachine gets the folder as the test spelt it, not the canonical form, and must still
    // recognise it as drive D:.
    EXPECT_EQ(machine::ToMachine(data + "/Setup/x.txt"), "D:\\Setup\\x.txt");
    EXPECT_EQ(machine::ToMachine(data), "D:\\");
}

// The machine is sealed: a path without a drive is on C:, whatever the host has there.
TEST_P(PathTest, DrivelessPathsAreOnDriveC) {
    // This folder really exists on the host, so a path that slipped through to the host would
    // succeed below instead of failing.
    const std::string outside = tmp() + "/Outside";
    MakeHostDirs(outside);
    const Mapping cases[] = {
        {"\\tmp\\x", "/tmp/x"},
        {"/WINDOWS/SYSTEM", "/WINDOWS/SYSTEM"},
        {"\\", ""},
        {"\\..\\..\\etc", "/etc"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(machine::ToHost(c.machine), driveC_ + c.hostUnderC) << c.machine;
    }
    // A host path spelt as a machine path is a path on C:, not the host folder.
    EXPECT_EQ(machine::ToHost(outside), driveC_ + outside);
    // Fails because the parent folders are looked for on C:, where they are missing. The check on
    // the host afterwards shows that nothing was made in the real folder either.
    EXPECT_FALSE(CreateDirectoryA((outside + "\\new").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(HostExists(outside + "/new"));
    // Network and device paths lead nowhere on this machine.
    EXPECT_EQ(machine::ToHost("\\\\server\\share\\x"), std::nullopt);
    // Two separators at the very start mean a network path in either slash style, whereas doubled
    // ones further on, as in C:\\WINDOWS, count as one.
    EXPECT_EQ(machine::ToHost("//tmp"), std::nullopt);
}

TEST_P(PathTest, RelativePathsStartAtTheMachinesCurrentFolder) {
    // At first the current folder is the installer's own, whatever the host process's is.
    char module[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(nullptr, module, sizeof module), 0u);
    std::string installerFolder = module;
    installerFolder.resize(installerFolder.rfind('\\'));
    // Cutting at the last backslash turns a module directly on the drive, such as C:\X.EXE, into
    // "C:". A drive's top folder is reported with its backslash, so it is put back.
    if (installerFolder.size() == 2) installerFolder += '\\';
    char current[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryA(sizeof current, current), 0u);
    EXPECT_EQ(std::string(current), installerFolder);

    const std::string here = fs::current_path().string();
    // Moves the host process elsewhere, so that a relative path wrongly resolved against its
    // working folder would land in tmp(), where the check for Made looks.
    ASSERT_EQ(chdir(tmp().c_str()), 0);
    ASSERT_TRUE(SetCurrentDirectoryA("c:\\windows"));
    ASSERT_GT(GetCurrentDirectoryA(sizeof current, current), 0u);
    EXPECT_STREQ(current, "C:\\WINDOWS");
    EXPECT_EQ(machine::ToHost("system\\file.txt"), driveC_ + "/WINDOWS/SYSTEM/file.txt");
    EXPECT_EQ(machine::ToHost("..\\program files"), driveC_ + "/Program Files");
    // One ".." leads from C:\WINDOWS to the top of the drive, and the other two have no effect
    // there.
    EXPECT_EQ(machine::ToHost("..\\..\\..\\x"), driveC_ + "/x");
    ASSERT_TRUE(CreateDirectoryA("Made", nullptr));
    EXPECT_TRUE(HostIsDir(driveC_ + "/WINDOWS/Made"));
    EXPECT_FALSE(HostExists(tmp() + "/Made"));

    // A missing folder and a file in a folder's place give different errors, and neither failure
    // may move the current folder.
    EXPECT_FALSE(SetCurrentDirectoryA("C:\\Missing"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(SetCurrentDirectoryA("C:\\WINDOWS\\SYSTEM\\MSVCRT40.DLL"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
    ASSERT_GT(GetCurrentDirectoryA(sizeof current, current), 0u);
    EXPECT_STREQ(current, "C:\\WINDOWS");
    // The working folder belongs to the whole process, so it is put back for the tests that run
    // after this one.
    ASSERT_EQ(chdir(here.c_str()), 0);
}

TEST_P(PathTest, MachineFormOfHostPaths) {
    EXPECT_EQ(machine::ToMachine(driveC_ + "/WINDOWS/SYSTEM"), "C:\\WINDOWS\\SYSTEM");
    // The drive's folder can be reached by its real path or through the drive link; both give the
    // same machine path.
    EXPECT_EQ(machine::ToMachine(root() + "/drive_c"), "C:\\");
    EXPECT_EQ(machine::ToMachine(root() + "/dosdevices/c:/WINDOWS"), "C:\\WINDOWS");
    // A name that only starts like the drive's folder is not on the drive, nor on the machine.
    MakeHostDirs(root() + "/drive_cx");
    // An empty string is the answer for a host path that no drive holds.
    EXPECT_EQ(machine::ToMachine(root() + "/drive_cx"), "");
    EXPECT_EQ(machine::ToMachine(tmp()), "");
}

TEST_P(PathTest, CreatedNamesKeepTheirSpellingAndAreFoundInAnyCase) {
    ASSERT_TRUE(CreateDirectoryA("C:\\Program Files\\MixedCase", nullptr));
    EXPECT_EQ(HostNames(driveC_ + "/Program Files"), std::vector<std::string>{"MixedCase"});
    EXPECT_FALSE(CreateDirectoryA("c:\\PROGRAM FILES\\mixedcase", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    ASSERT_TRUE(CopyFileA("C:\\WINDOWS\\SYSTEM\\MSVCRT40.DLL",
                          "c:\\program files\\MIXEDCASE\\Rt.Dll", TRUE));
    EXPECT_EQ(HostNames(driveC_ + "/Program Files/MixedCase"), std::vector<std::string>{"Rt.Dll"});
    EXPECT_NE(GetFileAttributesA("C:\\PROGRAM FILES\\mixedcase\\rt.dll"), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
}  // namespace pg::test

namespace pg::test {
namespace {

// Names are remembered per folder; changes made from outside must still be seen.
TEST_P(PathTest, ChangesMadeOnTheHostAreSeen) {
    const std::string system = driveC_ + "/WINDOWS/SYSTEM";
    EXPECT_EQ(machine::ToHost("C:\\WINDOWS\\SYSTEM\\new.dll"), system + "/new.dll");
    WriteHostFile(system + "/NEW.DLL", "x");
    EXPECT_EQ(machine::ToHost("C:\\WINDOWS\\SYSTEM\\new.dll"), system + "/NEW.DLL");
    // Only the case changes, so the folder holds as many entries as before and the new spelling
    // has to be noticed all the same.
    fs::rename(system + "/NEW.DLL", system + "/New.Dll");
    EXPECT_EQ(machine::ToHost("C:\\WINDOWS\\SYSTEM\\new.dll"), system + "/New.Dll");
    fs::remove(system + "/New.Dll");
    EXPECT_EQ(machine::ToHost("C:\\WINDOWS\\SYSTEM\\new.dll"), system + "/new.dll");
}

TEST_P(PathTest, ChangesMadeByTheCallsAreSeen) {
    const std::string programs = driveC_ + "/Program Files";
    // Asked before the folder exists, so that an answer remembered as missing would show up as a
    // wrong spelling after the creation.
    EXPECT_EQ(machine::ToHost("C:\\Program Files\\app"), programs + "/app");
    ASSERT_TRUE(CreateDirectoryA("C:\\Program Files\\App", nullptr));
    EXPECT_EQ(machine::ToHost("C:\\Program Files\\app"), programs + "/App");
    ASSERT_TRUE(RemoveDirectoryA("C:\\Program Files\\APP"));
    EXPECT_EQ(machine::ToHost("C:\\Program Files\\app"), programs + "/app");
    ASSERT_TRUE(CopyFileA("C:\\WINDOWS\\SYSTEM\\MSVCRT40.DLL", "C:\\Program Files\\Rt.dll", TRUE));
    EXPECT_EQ(machine::ToHost("c:\\program files\\RT.DLL"), programs + "/Rt.dll");
    ASSERT_TRUE(DeleteFileA("C:\\Program Files\\rt.DLL"));
    // With the file gone, the caller's spelling comes back, not the deleted file's Rt.dll.
    EXPECT_EQ(machine::ToHost("c:\\program files\\RT.DLL"), programs + "/RT.DLL");
}

PG_ON_BOTH_STACKS(PathTest);

}  // namespace
}  // namespace pg::test
