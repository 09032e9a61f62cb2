// CreateDirectoryA, RemoveDirectoryA and DeleteFileA, with read-only enforced as on Windows.
#include <filesystem>

#include "platform/win32.h"
#include "tests/platform_files/files_helpers.h"
#include "tests/support/machine_fixture.h"

namespace pg::test {
namespace {

// Checks folder creation, folder removal and file deletion from both sides: the Win32 call's
// result and last error, then the host file system through host(). Most tests seed a small tree on
// the host, run a table of calls that must be refused, confirm the refused entries survive, and
// only then make the calls that succeed. That order matters, because the refusals and the later
// successes use the same entries.
class DirectoryTest : public MachineTest {
  protected:
    DWORD Error() const { return GetLastError(); }
};

// The tables hold error codes as LONG while GetLastError gives a DWORD; the cast lets EXPECT_EQ
// compare two unsigned values.
constexpr DWORD E(LONG error) {
    return static_cast<DWORD>(error);
}

TEST_F(DirectoryTest, CreatesOneLevelAndFailsOnExistingOrOrphanPaths) {
    // Fatal on failure, since the first two cases below get ERROR_ALREADY_EXISTS only if this
    // folder is there.
    ASSERT_TRUE(CreateDirectoryA("C:\\Program Files\\Pelm", nullptr));
    EXPECT_TRUE(HostIsDir(host("C:\\Program Files\\Pelm")));
    // An existing folder, file or drive root counts as already existing, in any case, slash style
    // or trailing slash. A missing parent, a file used as parent and the Q: drive count as a bad
    // path.
    struct Case {
        const char* path;
        LONG error;
    } cases[] = {
        {"C:\\Program Files\\Pelm", ERROR_ALREADY_EXISTS},
        {"c:/program files/PELM/", ERROR_ALREADY_EXISTS},
        {"C:\\WINDOWS\\SYSTEM\\MSVCRT40.DLL", ERROR_ALREADY_EXISTS},
        {"C:\\", ERROR_ALREADY_EXISTS},
        {"C:\\Program Files\\Pelm\\A\\B", ERROR_PATH_NOT_FOUND},
        {"C:\\WINDOWS\\SYSTEM\\MSVCRT40.DLL\\sub", ERROR_PATH_NOT_FOUND},
        {"Q:\\Folder", ERROR_PATH_NOT_FOUND},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(CreateDirectoryA(c.path, nullptr)) << c.path;
        EXPECT_EQ(Error(), E(c.error)) << c.path;
    }
    // The refused A\B must not leave its missing parent A behind.
    EXPECT_FALSE(HostExists(host("C:\\Program Files\\Pelm\\A")));
}

TEST_F(DirectoryTest, RemovesOnlyAnEmptyWritableFolder) {
    MakeHostDirs(host("C:\\Work\\Full"));
    MakeHostDirs(host("C:\\Work\\Empty"));
    // Locked stays empty, so its read-only mode is the reason for the refusal, not its contents.
    MakeHostDirs(host("C:\\Work\\Locked"));
    WriteHostFile(host("C:\\Work\\Full") + "/keep.txt", "x");
    WriteHostFile(host("C:\\Work") + "/file.txt", "x");
    MakeHostReadOnly(host("C:\\Work\\Locked"));

    // The two Missing rows differ by parent: C:\Work exists, so the name is not found; C:\Nowhere
    // does not, so the path is not found.
    struct Case {
        const char* path;
        LONG error;
    } refused[] = {
        {"C:\\Work\\Full", ERROR_DIR_NOT_EMPTY},
        {"C:\\Work\\Locked", ERROR_ACCESS_DENIED},
        {"C:\\Work\\file.txt", 267 /* ERROR_DIRECTORY */},
        {"C:\\Work\\Missing", ERROR_FILE_NOT_FOUND},
        {"C:\\Nowhere\\Missing", ERROR_PATH_NOT_FOUND},
        {"C:\\", ERROR_DIR_NOT_EMPTY},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(RemoveDirectoryA(c.path)) << c.path;
        EXPECT_EQ(Error(), E(c.error)) << c.path;
    }
    EXPECT_TRUE(HostIsDir(host("C:\\Work\\Full")));
    EXPECT_TRUE(HostIsDir(host("C:\\Work\\Locked")));
    EXPECT_TRUE(HostExists(host("C:\\Work\\file.txt")));

    EXPECT_TRUE(RemoveDirectoryA("c:\\work\\EMPTY"));
    EXPECT_FALSE(HostExists(host("C:\\Work\\Empty")));
    // These attributes leave out the read-only bit, which makes the same folder removable.
    ASSERT_TRUE(SetFileAttributesA("C:\\Work\\Locked", FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_TRUE(RemoveDirectoryA("C:\\Work\\Locked"));
}

TEST_F(DirectoryTest, AnEmptyDriveRootIsNotRemoved) {
    const std::string empty = tmp() + "/empty-drive";
    MakeHostDirs(empty);
    std::filesystem::create_symlink(empty, root() + "/dosdevices/e:");
    EXPECT_FALSE(RemoveDirectoryA("E:\\"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(HostIsDir(empty));
}

TEST_F(DirectoryTest, DeletesWritableFilesOnly) {
    MakeHostDirs(host("C:\\Work\\Folder"));
    WriteHostFile(host("C:\\Work") + "/plain.txt", "x");
    WriteHostFile(host("C:\\Work") + "/locked.txt", "x");
    MakeHostReadOnly(host("C:\\Work\\locked.txt"));

    // A folder is refused with access denied, not reported as missing.
    struct Case {
        const char* path;
        LONG error;
    } refused[] = {
        {"C:\\Work\\locked.txt", ERROR_ACCESS_DENIED},
        {"C:\\Work\\Folder", ERROR_ACCESS_DENIED},
        {"C:\\Work\\missing.txt", ERROR_FILE_NOT_FOUND},
        {"C:\\Nowhere\\missing.txt", ERROR_PATH_NOT_FOUND},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(DeleteFileA(c.path)) << c.path;
        EXPECT_EQ(Error(), E(c.error)) << c.path;
    }
    EXPECT_TRUE(HostExists(host("C:\\Work\\locked.txt")));
    EXPECT_TRUE(HostIsDir(host("C:\\Work\\Folder")));

    EXPECT_TRUE(DeleteFileA("c:/work/PLAIN.TXT"));
    EXPECT_FALSE(HostExists(host("C:\\Work\\plain.txt")));
    // Clearing the read-only bit (the attributes minus 1) makes it deletable.
    const DWORD attributes = GetFileAttributesA("C:\\Work\\locked.txt");
    // 0x21 is archive (0x20) plus read-only (0x01), so minus 1 leaves 0x20. Without bit 0 set, the
    // subtraction would change other bits, hence the fatal check.
    ASSERT_EQ(attributes, 0x21u);
    ASSERT_TRUE(SetFileAttributesA("C:\\Work\\locked.txt", attributes - 1));
    EXPECT_TRUE(DeleteFileA("C:\\Work\\locked.txt"));
    EXPECT_FALSE(HostExists(host("C:\\Work\\locked.txt")));
}

}  // namespace
}  // namespace pg::test
