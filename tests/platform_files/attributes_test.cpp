// The DOS attribute word: read-only as the owner-write bit, the directory bit as the file
// type, everything else in user.DOSATTRIB.
#include <sys/xattr.h>

#include "platform/files/host_features.h"
#include "platform/files/host_files.h"
#include "platform/files/machine.h"
#include "platform/win32.h"
#include "tests/platform_files/files_helpers.h"
#include "tests/support/machine_fixture.h"

namespace pg::test {
namespace {

// file_ and dir_ are host paths to the same two things that the tests reach through machine paths,
// so a test can set bits with a Win32 call and check on the host how they were kept.
class AttributesTestFixture : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        file_ = host("C:\\WINDOWS\\file.txt");
        WriteHostFile(file_, "text");
        dir_ = host("C:\\WINDOWS\\Folder");
        MakeHostDirs(dir_);
    }
    std::string file_;
    std::string dir_;
};

// The cases of this fixture run on both stacks.
class AttributesTest : public pg::test::OnBothStacksOf<AttributesTestFixture> {};

// Without anything stored, a file reads as archive and a directory as the directory bit alone.
// That holds for things written straight to the host as well as for a folder made with
// CreateDirectoryA.
TEST_P(AttributesTest, FreshThingsReadAsOnWindows) {
    EXPECT_EQ(GetFileAttributesA("C:\\WINDOWS"), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesA("C:\\WINDOWS\\Folder"), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesA("C:\\"), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesA("C:\\WINDOWS\\file.txt"), FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(GetFileAttributesA("C:\\WINDOWS\\SYSTEM\\MSVCRT40.DLL"), FILE_ATTRIBUTE_ARCHIVE);
    ASSERT_TRUE(CreateDirectoryA("C:\\WINDOWS\\Made", nullptr));
    EXPECT_EQ(GetFileAttributesA("C:\\WINDOWS\\Made"), FILE_ATTRIBUTE_DIRECTORY);
}

TEST_P(AttributesTest, ReadOnlyIsTheMissingOwnerWriteBit) {
    MakeHostReadOnly(file_);
    EXPECT_EQ(machine::ReadAttributes(file_), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
    // Setting attributes without the read-only bit gives the owner-write bit back. The path
    // differs in case on purpose and must reach the same file.
    ASSERT_TRUE(SetFileAttributesA("c:\\windows\\FILE.TXT", FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_NE(HostMode(file_) & S_IWUSR, 0u);
    // Archive alone is what a file reads as with nothing stored, so no extended attribute is
    // written.
    EXPECT_EQ(HostDosAttrib(file_), "");
    // 0x21 is read-only (0x1) plus archive (0x20). The mask 0222 below covers owner, group and
    // others: all write bits go, not just the owner's.
    ASSERT_TRUE(SetFileAttributesA("C:\\WINDOWS\\file.txt", 0x21));
    EXPECT_EQ(HostMode(file_) & 0222, 0u);
    MakeHostReadOnly(dir_);
    EXPECT_EQ(machine::ReadAttributes(dir_), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY);
}

// One step of a round trip: the word passed in, the word read back and the text kept on the host.
struct Setting {
    DWORD set;
    DWORD reads;
    const char* stored;  // the extended attribute afterwards ("" for none)
};

// The stored text leaves out read-only, which lives in the mode bits: 0x03 is kept as 0x2 and a
// missing write bit. Archive alone is the default and stores nothing, so a file without archive
// needs an explicit 0x0, or it would read as archive again. With no bits left to report, the word
// reads as FILE_ATTRIBUTE_NORMAL.
TEST_P(AttributesTest, FileAttributesRoundTrip) {
    const Setting cases[] = {
        {FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN, "0x2"},
        {FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE, 0x26, "0x26"},
        {FILE_ATTRIBUTE_TEMPORARY, FILE_ATTRIBUTE_TEMPORARY, "0x100"},
        {FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_NORMAL, "0x0"},
        {0, FILE_ATTRIBUTE_NORMAL, "0x0"},
        {FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY, "0x0"},
        {FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, 0x03, "0x2"},
        {FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_ARCHIVE, ""},
        // The directory bit is the file type: asking for it changes nothing.
        {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_ARCHIVE, ""},
    };
    // The rows share one file without a reset, so each setting must fully replace the one before.
    // The ARCHIVE row, for example, has to remove the 0x2 stored by the row above it.
    for (const auto& c : cases) {
        ASSERT_TRUE(SetFileAttributesA("C:\\WINDOWS\\file.txt", c.set)) << c.set;
        EXPECT_EQ(GetFileAttributesA("C:\\WINDOWS\\file.txt"), c.reads) << c.set;
        EXPECT_EQ(HostDosAttrib(file_), c.stored) << c.set;
    }
}

// For folders the default is no extra bit, the reverse of files: 0 and NORMAL store nothing, while
// archive must be written out as 0x20. The directory bit reads back although none of the rows
// passes it.
TEST_P(AttributesTest, FolderAttributesRoundTrip) {
    const Setting cases[] = {
        {FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN, "0x2"},
        {FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY, ""},
        {FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_DIRECTORY, ""},
        {FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_ARCHIVE, "0x20"},
        {0, FILE_ATTRIBUTE_DIRECTORY, ""},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(SetFileAttributesA("C:\\WINDOWS\\Folder", c.set)) << c.set;
        EXPECT_EQ(GetFileAttributesA("C:\\WINDOWS\\Folder"), c.reads) << c.set;
        EXPECT_EQ(HostDosAttrib(dir_), c.stored) << c.set;
        EXPECT_TRUE(HostIsDir(dir_));
    }
}

// A folder that files are placed in is probed again and again: whatever changes its bits,
// our own call or another process, is seen by the next probe, and the names placed in it
// change nothing.
TEST_P(AttributesTest, AFolderProbedOftenShowsEveryChangeOfItsBits) {
    const char* folder = "C:\\WINDOWS\\Folder";
    MakeHostDirs(host("C:\\Src"));
    WriteHostFile(host("C:\\Src") + "/a.txt", "a");
    auto probe = [&] { return GetFileAttributesA(folder); };
    // Each round ends with the extended attribute removed, so the next one starts from a plain
    // folder and its first probe expects the directory bit alone.
    for (int round = 0; round < 20; ++round) {
        const std::string name = std::string(folder) + "\\f" + std::to_string(round) + ".txt";
        ASSERT_TRUE(CopyFileA("C:\\Src\\a.txt", name.c_str(), TRUE));  // the folder is listed
        EXPECT_EQ(probe(), FILE_ATTRIBUTE_DIRECTORY) << round;
        ASSERT_TRUE(SetFileAttributesA(folder, FILE_ATTRIBUTE_HIDDEN));
        EXPECT_EQ(probe(), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN) << round;
        ASSERT_TRUE(DeleteFileA(name.c_str()));
        // Neither adding nor deleting a file may disturb the folder's own bits: hidden, set in
        // between, is still there.
        EXPECT_EQ(probe(), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN) << round;
        // Another process changes the stored bits, then takes them away.
        ASSERT_EQ(setxattr(dir_.c_str(), "user.DOSATTRIB", "0x4", 3, 0), 0);
        // The text 0x4 replaced the 0x2 stored by the call above, so hidden is gone and only
        // system shows. A probe that reused its earlier answer would fail here, since no Win32
        // call made this change.
        EXPECT_EQ(probe(), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_SYSTEM) << round;
        ASSERT_EQ(removexattr(dir_.c_str(), "user.DOSATTRIB"), 0);
        EXPECT_EQ(probe(), FILE_ATTRIBUTE_DIRECTORY) << round;
    }
}

// The error tells which part is missing: the file in an existing folder gives
// ERROR_FILE_NOT_FOUND, a missing folder gives ERROR_PATH_NOT_FOUND. The failed SetFileAttributesA
// must not leave a file behind.
TEST_P(AttributesTest, MissingPathsHaveNoAttributes) {
    EXPECT_EQ(GetFileAttributesA("C:\\WINDOWS\\nothing.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GetFileAttributesA("C:\\Nowhere\\nothing.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(GetFileAttributesA("Q:\\x"), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(SetFileAttributesA("C:\\WINDOWS\\nothing.txt", FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(HostExists(host("C:\\WINDOWS\\nothing.txt")));
    EXPECT_EQ(machine::ReadAttributes(host("C:\\WINDOWS\\nothing.txt")), INVALID_FILE_ATTRIBUTES);
}

// A file system without user extended attributes keeps the bits in the root's sidecar.
class SidecarTest : public pg::test::OnBothStacksOf<AttributesTestFixture> {
  protected:
    void SetUp() override {
        AttributesTestFixture::SetUp();
        // Switched on after the base has laid out its files.
        machine::SimulateNoExtendedAttributes(true);
    }
    void TearDown() override {
        // The switch does not belong to the fixture object, so it is turned back here; otherwise
        // later tests in the same process would run without extended attributes.
        machine::SimulateNoExtendedAttributes(false);
        AttributesTestFixture::TearDown();
    }
};

TEST_P(SidecarTest, BitsSurviveWithoutExtendedAttributes) {
    EXPECT_EQ(GetFileAttributesA("C:\\WINDOWS\\file.txt"), FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(GetFileAttributesA("C:\\WINDOWS\\Folder"), FILE_ATTRIBUTE_DIRECTORY);
    // 0x107 is read-only (0x1), hidden (0x2), system (0x4) and temporary (0x100).
    ASSERT_TRUE(SetFileAttributesA("C:\\WINDOWS\\file.txt", 0x107));
    EXPECT_EQ(GetFileAttributesA("c:\\windows\\FILE.TXT"), 0x107u);
    EXPECT_EQ(HostDosAttrib(file_), "");
    // Only the file has bits to keep so far; the folder gets its own further down.
    EXPECT_EQ(HostNames(root() + "/dosattrib").size(), 1u);
    ASSERT_TRUE(SetFileAttributesA("C:\\WINDOWS\\Folder", FILE_ATTRIBUTE_HIDDEN));
    // 0x12 is the directory bit (0x10) plus hidden (0x02).
    EXPECT_EQ(GetFileAttributesA("C:\\WINDOWS\\Folder"), 0x12u);
}

// Bits kept apart from the file have to follow it by hand: a copy takes them along, and a deletion
// drops them.
TEST_P(SidecarTest, CopiesKeepTheBitsAndRemovedFilesLoseThem) {
    ASSERT_TRUE(SetFileAttributesA("C:\\WINDOWS\\file.txt", FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(CopyFileA("C:\\WINDOWS\\file.txt", "C:\\WINDOWS\\copy.txt", TRUE));
    EXPECT_EQ(GetFileAttributesA("C:\\WINDOWS\\copy.txt"), FILE_ATTRIBUTE_HIDDEN);
    ASSERT_TRUE(DeleteFileA("C:\\WINDOWS\\copy.txt"));
    // Written straight to the host under the deleted copy's name. Bits left over from the copy
    // would make this new file read as hidden.
    WriteHostFile(host("C:\\WINDOWS") + "/copy.txt", "a new file of that name");
    EXPECT_EQ(GetFileAttributesA("C:\\WINDOWS\\copy.txt"), FILE_ATTRIBUTE_ARCHIVE);
    // Back to the default for a file, so its kept bits are dropped rather than stored as 0x20.
    // With the copy's gone too, the sidecar folder ends up empty.
    ASSERT_TRUE(SetFileAttributesA("C:\\WINDOWS\\file.txt", FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(GetFileAttributesA("C:\\WINDOWS\\file.txt"), FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_TRUE(HostNames(root() + "/dosattrib").empty());
}

PG_ON_BOTH_STACKS(AttributesTest);
PG_ON_BOTH_STACKS(SidecarTest);

}  // namespace
}  // namespace pg::test
