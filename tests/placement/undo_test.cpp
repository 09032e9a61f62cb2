// The undo operations one at a time: forced removal of files and directories, DLLs, fonts.
#include <string>
#include <vector>

#include "journal/journal.h"
#include "platform/testing.h"
#include "tests/placement/placement_fixture.h"
#include "tests/support/font_change_listener.h"

namespace pg::test {

using Lines = std::vector<std::string>;

constexpr DWORD kReadOnlyFile = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE;
constexpr DWORD kReadOnlyDir = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY;

// One row of the removal table: what lies at the path, how the call is made and what must come of
// it.
struct RemoveCase {
    const char* label;
    bool directory;
    bool exists;
    bool readOnly;
    bool notEmpty;  // directories: holds a file
    int clearReadOnly;
    const char* failCall;  // injected to fail on its first call, or nullptr
    // 1 when the thing was removed, 0 when it is still there or was never there.
    int result;
};

// WithParamInterface adds the table's parameter to the existing fixture.
class RemoveTest : public PlacementTestFixture, public ::testing::WithParamInterface<RemoveCase> {};

// Lays out the thing, notes its attributes, arms the failure, then makes one call and compares the
// disk with the row.
TEST_P(RemoveTest, RemovesWhatItMay) {
    const RemoveCase& c = GetParam();
    const std::string path = "C:\\D\\thing";
    if (c.exists && c.directory) {
        MakeDir(path);
        if (c.notEmpty) MakeFile(path + "\\inside.txt", "i");
        // The bit goes on after the content: on the host, read-only is a missing owner-write bit,
        // which can keep new files out of a directory.
        if (c.readOnly) SetAttributes(path, kReadOnlyDir);
    } else if (c.exists) {
        MakeFile(path, "x");
        if (c.readOnly) SetAttributes(path, kReadOnlyFile);
    } else {
        // Only the last part of the path is missing here; its folder exists.
        MakeDir("C:\\D");
    }
    DWORD before = Attributes(path);
    // Armed after the layout, so no setup step can use up the one failure. Only the first call
    // fails, and a second attempt gets through.
    if (c.failCall != nullptr) pg::faults::FailNth(c.failCall, 1);

    int result = c.directory ? RemoveDirectoryForce(path.c_str(), c.clearReadOnly)
                             : DeleteFileForce(path.c_str(), c.clearReadOnly);

    EXPECT_EQ(result, c.result);
    // The thing must still be there exactly when it was there before and the call gave 0.
    // ReadOnlyFileWithoutClearing stays in place, while MissingFile also gives 0 but has nothing
    // to find.
    EXPECT_EQ(Exists(path), c.exists && result == 0);
    // Left in place without the bit cleared: read-only clearing off, or nothing to clear.
    if (c.exists && result == 0 && (c.clearReadOnly == 0 || !c.readOnly)) {
        EXPECT_EQ(Attributes(path), before);
    }
    ExpectReleased();
}

// Rows are meant to be read in pairs. UndeletableFileTriedOnce and
// ReadOnlyFileRetriedAfterClearing inject the same DeleteFileA failure and differ only in the
// read-only bit: the first ends at 0, the second clears the bit, tries again and ends at 1. A
// plain directory with the same kind of failure ends at 1, even with clearing off. When
// SetFileAttributesA fails instead, the bit stays and so does the thing.
INSTANTIATE_TEST_SUITE_P(
    FilesAndDirectories, RemoveTest,
    ::testing::Values(
        // label, directory, exists, read-only, not empty, clear flag, fail, result
        RemoveCase{"File", false, true, false, false, 1, nullptr, 1},
        RemoveCase{"ReadOnlyFile", false, true, true, false, 1, nullptr, 1},
        RemoveCase{"ReadOnlyFileWithoutClearing", false, true, true, false, 0, nullptr, 0},
        RemoveCase{"MissingFile", false, false, false, false, 1, nullptr, 0},
        // One attempt only for a file that is not read-only: the injected failure of the
        // first DeleteFileA is the whole story.
        RemoveCase{"UndeletableFileTriedOnce", false, true, false, false, 1, "DeleteFileA", 0},
        RemoveCase{"ReadOnlyFileRetriedAfterClearing", false, true, true, false, 1, "DeleteFileA",
                   1},
        RemoveCase{"ReadOnlyFileBitCannotBeCleared", false, true, true, false, 1,
                   "SetFileAttributesA", 0},
        RemoveCase{"EmptyDirectory", true, true, false, false, 1, nullptr, 1},
        RemoveCase{"ReadOnlyEmptyDirectory", true, true, true, false, 1, nullptr, 1},
        RemoveCase{"DirectoryNotEmpty", true, true, false, true, 1, nullptr, 0},
        RemoveCase{"MissingDirectory", true, false, false, false, 1, nullptr, 0},
        // The directory variant always tries a second time.
        RemoveCase{"DirectoryRetriedWithoutReadOnly", true, true, false, false, 1,
                   "RemoveDirectoryA", 1},
        RemoveCase{"DirectoryRetriedWithClearingOff", true, true, false, false, 0,
                   "RemoveDirectoryA", 1},
        RemoveCase{"ReadOnlyDirectoryBitCannotBeCleared", true, true, true, false, 1,
                   "SetFileAttributesA", 0}),
    CaseLabel());

TEST_P(PlacementTest, MissingPathChangesNoAttributes) {
    MakeDir("C:\\D");
    pg::faults::FailAlways("SetFileAttributesA");  // would turn any attempt into a failure
    EXPECT_EQ(DeleteFileForce("C:\\D\\absent", 1), 0);
    EXPECT_EQ(RemoveDirectoryForce("C:\\D\\absent", 1), 0);
    ExpectReleased();
}

// The DLLs' own exports: unregistration, and deletion whatever it gave.
struct DllCase {
    const char* label;
    const char* dll;  // nullptr: no file at the path
    int unregistered;
    // UninstallDll also gives 0 when the file was deleted but unregistration failed, so these two
    // results agree in each row of the table.
    int uninstalled;
    Lines log;
};

class DllUndoTest : public PlacementTestFixture, public ::testing::WithParamInterface<DllCase> {
  protected:
    // A row without a DLL still needs a path to pass on, so it gets x.dll, which is not put there.
    std::string Path() const {
        return std::string("C:\\WINDOWS\\SYSTEM\\") + (GetParam().dll ? GetParam().dll : "x.dll");
    }
    // The machine and the log must exist before the DLL is copied in.
    void SetUp() override {
        PlacementTestFixture::SetUp();
        if (GetParam().dll != nullptr) PutTestDll(GetParam().dll, "C:\\WINDOWS\\SYSTEM");
    }
};

// Unregistering leaves the file where it is, and ExpectReleased checks that the library loaded for
// the call was unloaded again.
TEST_P(DllUndoTest, UnregisterReleasesTheLibrary) {
    EXPECT_EQ(UnregisterDll(Path().c_str()), GetParam().unregistered);
    EXPECT_EQ(DllLog(), GetParam().log);
    EXPECT_EQ(Exists(Path()), GetParam().dll != nullptr);
    ExpectReleased();
}

// The DLL is made read-only first, so deletion has to deal with the bit as well. The log must
// match that of plain unregistration: the export lives in the file, so it has to run before the
// file goes.
TEST_P(DllUndoTest, UninstallDeletesWhateverUnregistrationGave) {
    if (GetParam().dll != nullptr) {
        SetAttributes(Path(), kReadOnlyFile);
    }
    EXPECT_EQ(UninstallDll(Path().c_str()), GetParam().uninstalled);
    EXPECT_EQ(DllLog(), GetParam().log);
    EXPECT_FALSE(Exists(Path()));
    ExpectReleased();
}

// In FalseIsFailure the export runs and logs its line, yet the result is 0. In MissingExport
// nothing runs, so the log is empty, but UninstallDll still deletes the file.
INSTANTIATE_TEST_SUITE_P(
    Exports, DllUndoTest,
    ::testing::Values(
        DllCase{"Success", "selfreg_ok.dll", 1, 1, {"selfreg_ok DllUnregisterServer"}},
        DllCase{
            "FalseIsFailure", "selfreg_sfalse.dll", 0, 0, {"selfreg_sfalse DllUnregisterServer"}},
        DllCase{"Failure", "selfreg_fail.dll", 0, 0, {"selfreg_fail DllUnregisterServer"}},
        DllCase{"MissingExport", "selfreg_none.dll", 0, 0, {}},
        DllCase{"MissingFile", nullptr, 0, 0, {}}),
    CaseLabel());

// Unregistration succeeds and only the deletion fails, which is enough for a result of 0. With the
// Failure row above, this shows that 1 needs both steps to succeed.
TEST_P(PlacementTest, UninstallDllKeepsAFileThatCannotBeDeleted) {
    PutTestDll("selfreg_ok.dll", "C:\\WINDOWS\\SYSTEM");
    pg::faults::FailPath("DeleteFileA", "C:\\WINDOWS\\SYSTEM\\selfreg_ok.dll");
    EXPECT_EQ(UninstallDll("C:\\WINDOWS\\SYSTEM\\selfreg_ok.dll"), 0);
    EXPECT_EQ(DllLog(), Lines{"selfreg_ok DllUnregisterServer"});
    EXPECT_TRUE(Exists("C:\\WINDOWS\\SYSTEM\\selfreg_ok.dll"));
    ExpectReleased();
}

// Fonts: out of the font table, then the file, then the notice.
TEST_P(PlacementTest, RemoveFontTakesTheFontOutOfTheTableAndDeletesIt) {
    const char* font = "C:\\WINDOWS\\Fonts\\PG.TTF";
    MakeFile(font, "font");
    SetAttributes(font, kReadOnlyFile);
    // The font must really be in the table here, or the check for 0 at the end would pass without
    // RemoveFont having done anything to it.
    ASSERT_NE(AddFontResourceA(font), 0);

    EXPECT_EQ(RemoveFont(font), 1);
    EXPECT_FALSE(Exists(font));
    // Used as a probe: removing a font that the table does not hold gives 0.
    EXPECT_EQ(RemoveFontResourceA(font), 0) << "the font is no longer in the table";
    ExpectReleased();
}

// The 0 comes from the font table, where the font was never added. It does not mean that the file
// was kept.
TEST_P(PlacementTest, RemoveFontNotInTheTableStillDeletesTheFile) {
    const char* font = "C:\\WINDOWS\\Fonts\\PG.TTF";
    MakeFile(font, "font");
    EXPECT_EQ(RemoveFont(font), 0);
    EXPECT_FALSE(Exists(font));
    ExpectReleased();
}

TEST_P(PlacementTest, RemoveFontOfAMissingFileFails) {
    EXPECT_EQ(RemoveFont("C:\\WINDOWS\\Fonts\\ABSENT.TTF"), 0);
    ExpectReleased();
}

// Neither font was added to the table, so both calls are ones that return 0, and the notice goes
// out all the same. The count adds up over the calls: one after the first, two after the second.
TEST_P(PlacementTest, RemoveFontNotifiesEveryTopLevelWindowBeforeItReturns) {
    const char* font = "C:\\WINDOWS\\Fonts\\PG.TTF";
    MakeFile(font, "font");
    {
        // The inner block destroys the listener before ExpectReleased compares the counts.
        FontChangeListener listener;
        ASSERT_TRUE(listener.Opened()) << "the listener dialog could not be created";
        RemoveFont(font);  // sent, not posted: handled by the time it returns
        EXPECT_EQ(listener.Count(), 1);
        RemoveFont("C:\\WINDOWS\\Fonts\\ABSENT.TTF");  // also when nothing could be removed
        EXPECT_EQ(listener.Count(), 2);
    }
    ExpectReleased();
}

PG_ON_BOTH_STACKS(PlacementTest);

}  // namespace pg::test
