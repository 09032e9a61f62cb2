// Folder lookups into a caller's buffer: the Win32 size rule and truncation.
#include <limits.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "platform/files/machine.h"
#include "platform/win32.h"
#include "tests/support/machine_fixture.h"

namespace pg::test {
namespace {

namespace fs = std::filesystem;

class FolderTest : public pg::test::OnBothStacksOf<MachineTest> {};

using FolderCall = UINT (*)(LPSTR, UINT);

TEST_P(FolderTest, SystemAndWindowsFoldersFollowTheSizeRule) {
    struct Case {
        FolderCall call;
        std::string expected;
    } cases[] = {{GetSystemDirectoryA, "C:\\WINDOWS\\SYSTEM"},
                 {GetWindowsDirectoryA, "C:\\WINDOWS"}};
    for (const auto& c : cases) {
        const auto length = static_cast<UINT>(c.expected.size());
        char buffer[300];
        EXPECT_EQ(c.call(buffer, sizeof buffer), length);
        EXPECT_EQ(buffer, c.expected);
        EXPECT_EQ(GetFileAttributesA(buffer), FILE_ATTRIBUTE_DIRECTORY);
        EXPECT_EQ(c.call(buffer, length + 1), length);  // just fits with its terminator

        // Too small: the size needed, terminator included, and nothing written.
        for (UINT size : {length, 1u, 0u}) {
            std::memset(buffer, '#', sizeof buffer);
            EXPECT_EQ(c.call(buffer, size), length + 1) << size;
            EXPECT_EQ(std::string(buffer, 40), std::string(40, '#')) << size;
        }
        EXPECT_EQ(c.call(nullptr, 0), length + 1);
    }
}

// The executable lies outside the machine: its folder is given a drive, as a medium is.
TEST_P(FolderTest, ModuleFileNameOfTheExecutable) {
    char exe[PATH_MAX] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    const fs::path path(exe);
    EXPECT_EQ(machine::ToMachine(exe), "");
    const std::string expected = "D:\\" + path.filename().string();
    char buffer[PATH_MAX];
    const DWORD length = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    EXPECT_EQ(length, expected.size());
    EXPECT_EQ(buffer, expected);

    // Truncated to size - 1 characters and a terminator; the result is the size.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(GetModuleFileNameA(nullptr, buffer, 6), 6u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::string(buffer), expected.substr(0, 5));
    EXPECT_EQ(buffer[6], '#');
    EXPECT_EQ(GetModuleFileNameA(nullptr, buffer, 0), 0u);
    EXPECT_EQ(GetModuleFileNameA(reinterpret_cast<HMODULE>(0x4321), buffer, sizeof buffer), 0u);
    EXPECT_EQ(machine::ToMachine(exe), expected);
    EXPECT_EQ(fs::read_symlink(root() + "/dosdevices/d:"), fs::canonical(path.parent_path()));

    // The drive is the run's: it goes when the machine does, and a drive the user made to the
    // folder is used as it is.
    machine::UseRoot(root(), Switches());
    EXPECT_FALSE(fs::exists(fs::symlink_status(root() + "/dosdevices/d:")));
    fs::create_symlink(path.parent_path(), root() + "/dosdevices/k:");
    ASSERT_GT(GetModuleFileNameA(nullptr, buffer, sizeof buffer), 0u);
    EXPECT_EQ(std::string(buffer), "K:\\" + path.filename().string());
    machine::UseRoot(root(), Switches());
    EXPECT_TRUE(fs::exists(fs::symlink_status(root() + "/dosdevices/k:")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(root() + "/dosdevices/d:")));
}

TEST_P(FolderTest, AnExecutableOnADriveHasAMachinePath) {
    char exe[PATH_MAX] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    const fs::path path(exe);
    fs::create_symlink(path.parent_path(), root() + "/dosdevices/m:");
    char buffer[300];
    ASSERT_GT(GetModuleFileNameA(nullptr, buffer, sizeof buffer), 0u);
    EXPECT_EQ(std::string(buffer), "M:\\" + path.filename().string());
}

TEST_P(FolderTest, CurrentDirectoryInMachineForm) {
    ASSERT_TRUE(SetCurrentDirectoryA("c:\\windows\\system\\"));
    char buffer[300];
    EXPECT_EQ(GetCurrentDirectoryA(sizeof buffer, buffer), 17u);
    EXPECT_STREQ(buffer, "C:\\WINDOWS\\SYSTEM");
    EXPECT_EQ(GetCurrentDirectoryA(5, buffer), 18u);
}

PG_ON_BOTH_STACKS(FolderTest);

}  // namespace
}  // namespace pg::test
