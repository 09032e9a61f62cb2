// CreateDirectoryA, RemoveDirectoryA and DeleteFileA, with read-only enforced as on Windows.
#include <filesystem>
#include <functional>

#include "platform/files/host_files.h"

#include "platform/win32.h"
#include "tests/platform_files/files_helpers.h"
#include "tests/support/machine_fixture.h"

namespace pg::test {
namespace {

class DirectoryTest : public pg::test::OnBothStacksOf<MachineTest> {
  protected:
    DWORD Error() const { return GetLastError(); }
};

// The tables hold error codes as LONG while GetLastError gives a DWORD; the cast lets EXPECT_EQ
// compare two unsigned values.
constexpr DWORD E(LONG error) {
    return static_cast<DWORD>(error);
}

TEST_P(DirectoryTest, CreatesOneLevelAndFailsOnExistingOrOrphanPaths) {
    ASSERT_TRUE(CreateDirectoryA("C:\\Program Files\\Pelm", nullptr));
    EXPECT_TRUE(HostIsDir(host("C:\\Program Files\\Pelm")));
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
    EXPECT_FALSE(HostExists(host("C:\\Program Files\\Pelm\\A")));
}

TEST_P(DirectoryTest, RemovesOnlyAnEmptyWritableFolder) {
    MakeHostDirs(host("C:\\Work\\Full"));
    MakeHostDirs(host("C:\\Work\\Empty"));
    MakeHostDirs(host("C:\\Work\\Locked"));
    WriteHostFile(host("C:\\Work\\Full") + "/keep.txt", "x");
    WriteHostFile(host("C:\\Work") + "/file.txt", "x");
    MakeHostReadOnly(host("C:\\Work\\Locked"));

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
    ASSERT_TRUE(SetFileAttributesA("C:\\Work\\Locked", FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_TRUE(RemoveDirectoryA("C:\\Work\\Locked"));
}

TEST_P(DirectoryTest, AnEmptyDriveRootIsNotRemoved) {
    const std::string empty = tmp() + "/empty-drive";
    MakeHostDirs(empty);
    std::filesystem::create_symlink(empty, root() + "/dosdevices/e:");
    EXPECT_FALSE(RemoveDirectoryA("E:\\"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(HostIsDir(empty));
}

TEST_P(DirectoryTest, DeletesWritableFilesOnly) {
    MakeHostDirs(host("C:\\Work\\Folder"));
    WriteHostFile(host("C:\\Work") + "/plain.txt", "x");
    WriteHostFile(host("C:\\Work") + "/locked.txt", "x");
    MakeHostReadOnly(host("C:\\Work\\locked.txt"));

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
    ASSERT_EQ(attributes, 0x21u);
    ASSERT_TRUE(SetFileAttributesA("C:\\Work\\locked.txt", attributes - 1));
    EXPECT_TRUE(DeleteFileA("C:\\Work\\locked.txt"));
    EXPECT_FALSE(HostExists(host("C:\\Work\\locked.txt")));
}

// A delete or a removal looks at the name in its folder, opened once, and changes it there;
// whatever that one look cannot vouch for (a name found only ignoring case, a link, a missing
// name) is answered by the full lookup. Each case runs with the fewer calls and without them,
// and both answer alike: the result, the error and what is left.
TEST_P(DirectoryTest, DeleteAndRemoveAnswerAlikeWithTheNamesFolderKeptOrNot) {
    namespace fs = std::filesystem;
    const std::string work = host("C:\\Work");
    auto lay = [&] {
        fs::remove_all(work);
        MakeHostDirs(work + "/Empty");
        MakeHostDirs(work + "/Full");
        MakeHostDirs(work + "/Locked");
        MakeHostDirs(work + "/Sub/Deeper");
        WriteHostFile(work + "/Full/keep.txt", "x");
        WriteHostFile(work + "/plain.txt", "x");
        WriteHostFile(work + "/locked.txt", "x");
        WriteHostFile(work + "/Sub/Deeper/deep.txt", "x");
        MakeHostReadOnly(work + "/locked.txt");
        MakeHostReadOnly(work + "/Locked");
        fs::create_symlink("plain.txt", work + "/to-plain.txt");
        fs::create_symlink("Empty", work + "/ToEmpty");
        fs::create_symlink("missing.txt", work + "/dangling.txt");
        fs::create_symlink("Sub", work + "/Via");
    };
    // Every name, kind and link target below the folder.
    auto left = [&] {
        std::string all;
        for (const auto& entry : fs::recursive_directory_iterator(work)) {
            all += entry.path().string().substr(work.size());
            if (entry.is_symlink()) all += " -> " + fs::read_symlink(entry.path()).string();
            all += entry.is_directory() ? "/\n" : "\n";
        }
        return all;
    };
    struct Case {
        const char* path;
        bool file;  // DeleteFileA, else RemoveDirectoryA
        bool done;
        LONG error;        // when not done
        const char* gone;  // the host name below Work that the call removed
    } cases[] = {
        {"C:\\Work\\plain.txt", true, true, 0, "/plain.txt"},
        {"c:/work/PLAIN.TXT", true, true, 0, "/plain.txt"},
        {"C:\\Work\\plain.txt. .", true, true, 0, "/plain.txt"},
        {"C:\\Work\\Via\\Deeper\\deep.txt", true, true, 0, "/Sub/Deeper/deep.txt"},
        {"C:\\Work\\SUB\\deeper\\DEEP.txt", true, true, 0, "/Sub/Deeper/deep.txt"},
        {"C:\\Work\\to-plain.txt", true, true, 0, "/to-plain.txt"},
        {"C:\\Work\\ToEmpty", true, false, ERROR_ACCESS_DENIED, nullptr},
        {"C:\\Work\\dangling.txt", true, false, ERROR_FILE_NOT_FOUND, nullptr},
        {"C:\\Work\\locked.txt", true, false, ERROR_ACCESS_DENIED, nullptr},
        {"C:\\Work\\Empty", true, false, ERROR_ACCESS_DENIED, nullptr},
        {"C:\\Work\\missing.txt", true, false, ERROR_FILE_NOT_FOUND, nullptr},
        {"C:\\Work\\Nowhere\\missing.txt", true, false, ERROR_PATH_NOT_FOUND, nullptr},
        {"C:\\Work\\Empty", false, true, 0, "/Empty"},
        {"C:\\work\\EMPTY\\", false, true, 0, "/Empty"},
        {"C:\\Work\\Via\\Deeper\\..\\..\\Empty", false, true, 0, "/Empty"},
        {"C:\\Work\\Full", false, false, ERROR_DIR_NOT_EMPTY, nullptr},
        {"C:\\Work\\Locked", false, false, ERROR_ACCESS_DENIED, nullptr},
        {"C:\\Work\\plain.txt", false, false, 267 /* ERROR_DIRECTORY */, nullptr},
        {"C:\\Work\\Missing", false, false, ERROR_FILE_NOT_FOUND, nullptr},
        // A link to a folder is the link, which no folder removal takes away.
        {"C:\\Work\\ToEmpty", false, false, ERROR_PATH_NOT_FOUND, nullptr},
        {"C:\\Work\\Via", false, false, ERROR_PATH_NOT_FOUND, nullptr},
    };
    // What a lookup keeps open for the call is closed on every way out: the descriptors held
    // after a call are those held before it, once the folder index's queue is open.
    auto openDescriptors = [] {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++n;
        return n;
    };
    lay();
    ASSERT_TRUE(DeleteFileA("C:\\Work\\plain.txt"));
    ASSERT_FALSE(DeleteFileA("C:\\WORK\\PLAIN.TXT"));  // the queue opened, for the folder changed
    for (const Case& c : cases) {
        std::string leftWith[2];
        for (bool fewer : {true, false}) {
            SCOPED_TRACE(std::string(c.path) + (fewer ? ", fewer calls" : ", fewer calls off"));
            tuning::Switches switches = Switches();
            switches.fewerCalls = fewer;
            Reopen(switches);
            GetFileAttributesA("C:\\");  // the reopened machine's drive, opened once it is used
            lay();
            const std::string before = left();
            const std::size_t descriptors = openDescriptors();
            SetLastError(0);
            const BOOL done = c.file ? DeleteFileA(c.path) : RemoveDirectoryA(c.path);
            const DWORD error = GetLastError();
            EXPECT_EQ(openDescriptors(), descriptors);
            Reopen(Switches());
            EXPECT_EQ(done != FALSE, c.done);
            if (!c.done) {
                EXPECT_EQ(error, E(c.error));
            }
            leftWith[fewer] = left();
            if (c.gone) {
                EXPECT_EQ(fs::symlink_status(work + c.gone).type(), fs::file_type::not_found);
            } else {
                EXPECT_EQ(leftWith[fewer], before);
            }
        }
        EXPECT_EQ(leftWith[true], leftWith[false]) << c.path;
    }
}

PG_ON_BOTH_STACKS(DirectoryTest);

}  // namespace
}  // namespace pg::test
