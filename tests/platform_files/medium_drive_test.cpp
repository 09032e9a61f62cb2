// The drive the machine adds for a folder outside it (the installer's medium) is read-only, as
// a CD-ROM drive is: every call that would create, change or remove something there fails with
// ERROR_WRITE_PROTECT and leaves the folder as it was. Reading works as before, the attribute
// words read as they are, and a drive the user made to a folder stays writable.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "platform/files/machine.h"
#include "platform/win32.h"
#include "tests/platform_files/files_helpers.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/tree_bytes.h"

namespace pg::test {
namespace {

namespace fs = std::filesystem;

class MediumDriveTest : public MachineStacksTest {
  protected:
    void SetUp() override {
        MachineStacksTest::SetUp();
        medium_ = tmp() + "/medium";
        MakeHostDirs(medium_ + "/Empty");
        MakeHostDirs(medium_ + "/Full");
        WriteHostFile(medium_ + "/setup", "the installer");
        WriteHostFile(medium_ + "/Full/a.txt", "a");
        drive_ = machine::AddMediumDrive(medium_);
        ASSERT_EQ(drive_, "D:\\");
    }
    std::string medium_;
    std::string drive_;
};

// Whether CreateFileA opens the file for writing (the handle is closed again).
bool OpensForWriting(const char* path, DWORD disposition) {
    HANDLE file =
        CreateFileA(path, GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

struct Change {
    const char* name;
    std::function<bool()> call;
};

const Change kChanges[] = {
    {"a folder made", [] { return CreateDirectoryA("D:\\New", nullptr) != FALSE; }},
    {"a folder made below", [] { return CreateDirectoryA("D:\\Full\\New", nullptr) != FALSE; }},
    {"an empty folder removed", [] { return RemoveDirectoryA("D:\\Empty") != FALSE; }},
    {"a file deleted", [] { return DeleteFileA("D:\\Full\\a.txt") != FALSE; }},
    {"a copy to a new name",
     [] { return CopyFileA("C:\\WINDOWS\\SYSTEM\\MSVCRT40.DLL", "D:\\new.dll", TRUE) != FALSE; }},
    {"a copy over a file",
     [] { return CopyFileA("C:\\WINDOWS\\SYSTEM\\MSVCRT40.DLL", "D:\\setup", FALSE) != FALSE; }},
    {"a file created", [] { return OpensForWriting("D:\\made.txt", CREATE_NEW); }},
    {"a file opened for writing", [] { return OpensForWriting("D:\\setup", OPEN_EXISTING); }},
    {"attributes written",
     [] { return SetFileAttributesA("D:\\setup", FILE_ATTRIBUTE_HIDDEN) != FALSE; }},
};

TEST_P(MediumDriveTest, EveryChangeIsRefusedAsOnAWriteProtectedMedium) {
    const TreeBytes before = ReadTreeBytes(medium_);
    for (const Change& c : kChanges) {
        SCOPED_TRACE(c.name);
        SetLastError(0);
        EXPECT_FALSE(c.call());
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_PROTECT));
        EXPECT_EQ(ChangedPaths(before, ReadTreeBytes(medium_)), std::set<std::string>{});
    }
    // Reading is as before, and the words read as they are: no read-only bit is added.
    EXPECT_EQ(GetFileAttributesA("D:\\setup"), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(GetFileAttributesA("D:\\Full"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    ASSERT_TRUE(CopyFileA("D:\\setup", "C:\\setup.copy", TRUE));
    EXPECT_EQ(ReadHostFile(host("C:\\setup.copy")), "the installer");
    EXPECT_EQ(GetFileAttributesA("C:\\setup.copy"), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
}

// The mark lies in the machine root: a process that did not add the drive (the machine opened
// afresh, as another process opens it) still finds it read-only while its link is there.
TEST_P(MediumDriveTest, TheDriveStaysReadOnlyForAProcessThatDidNotAddIt) {
    const std::string devices = root() + "/dosdevices";
    // What a killed setup leaves: the link and its marker, which this process did not make.
    const std::string kept = tmp() + "/kept";
    fs::create_directory(kept);
    for (const auto& entry : fs::directory_iterator(devices)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".pgdrive-", 0) == 0) fs::copy_file(entry.path(), kept + "/" + name);
    }
    Reopen(Switches());  // drops this process's own drive, link and marker
    ASSERT_FALSE(fs::is_symlink(devices + "/d:"));
    fs::create_symlink(fs::canonical(medium_), devices + "/d:");
    for (const auto& entry : fs::directory_iterator(kept)) {
        const std::string name = entry.path().filename().string();
        // Named by this process, which is alive: the mark of a setup still running.
        fs::copy_file(entry.path(), devices + "/" + name);
    }
    Reopen(Switches());
    SetLastError(0);
    EXPECT_FALSE(CreateDirectoryA("D:\\New", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_PROTECT));
    EXPECT_FALSE(HostExists(medium_ + "/New"));
}

// A drive the user made to a folder is the user's, and stays as it is.
TEST_P(MediumDriveTest, ADriveTheUserMadeStaysWritable) {
    const std::string folder = tmp() + "/mine";
    MakeHostDirs(folder);
    fs::create_symlink(folder, root() + "/dosdevices/h:");
    ASSERT_TRUE(CreateDirectoryA("H:\\New", nullptr));
    ASSERT_TRUE(CopyFileA("D:\\setup", "H:\\New\\setup", TRUE));
    EXPECT_EQ(ReadHostFile(folder + "/New/setup"), "the installer");
    // And the medium's drive, reached again, is still the medium.
    EXPECT_EQ(machine::AddMediumDrive(medium_), "D:\\");
    EXPECT_FALSE(DeleteFileA("D:\\setup"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_PROTECT));
}

PG_ON_BOTH_STACKS(MediumDriveTest);

}  // namespace
}  // namespace pg::test
