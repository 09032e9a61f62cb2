// Ordinary files under the overwrite policy, and fonts.
#include <filesystem>
#include <string>
#include <vector>

#include "engine/placement.h"
#include "platform/files/machine.h"
#include "platform/testing.h"
#include "tests/placement/placement_fixture.h"

namespace pg::test {

// The file paths below are these folders joined with "\f.txt"; the tests pass folder and name
// separately and check the joined path, so the constants must change together.
constexpr const char* kSrc = "C:\\Src";
constexpr const char* kDest = "C:\\Dest";
constexpr const char* kSrcFile = "C:\\Src\\f.txt";
constexpr const char* kDestFile = "C:\\Dest\\f.txt";

// What stands at the destination path before the copy. Directory means a folder that bears the
// file's own name.
enum class Dest { None, File, Directory };

// One row of the policy table. In these rows a result of 1 is a new file, 2 an existing file
// replaced, -1 an existing file kept, and 0 a failure.
struct OverwriteCase {
    const char* label;
    bool sourceExists;
    Dest dest;
    DWORD destAttributes;  // for Dest::File
    // Weighed against the source's kOld: kOld - 10 is older and kNew is newer, while an equal time
    // does not count as newer.
    std::int64_t destTime;
    int overwriteReadOnly;
    int replaceNewer;
    int result;
    bool replaced;          // destination holds the source's content afterwards
    DWORD attributesAfter;  // for Dest::File
};

class OverwriteTest : public PlacementTestFixture,
                      public ::testing::WithParamInterface<OverwriteCase> {};

TEST_P(OverwriteTest, FollowsThePolicy) {
    const OverwriteCase& c = GetParam();
    // The source has the same time in each row that has one, so the rows vary the destination's
    // age alone.
    if (c.sourceExists) MakeFile(kSrcFile, "new", kOld);
    MakeDir(kDest);
    if (c.dest == Dest::File) {
        MakeFile(kDestFile, "old", c.destTime);
        // Attributes go on last, since a file that is already read-only could not be opened to
        // write its content.
        SetAttributes(kDestFile, c.destAttributes);
    } else if (c.dest == Dest::Directory) {
        MakeDir(kDestFile);
    }

    EXPECT_EQ(CopyInstallFile("f.txt", kSrc, kDest, c.overwriteReadOnly, c.replaceNewer, &head,
                              JOURNAL_FILE),
              c.result);
    ExpectReleased();

    if (c.dest == Dest::None) {
        // Ties the file's presence to the result: a missing source must not leave an empty file
        // behind.
        EXPECT_EQ(Exists(kDestFile), c.result == 1);
        if (c.result == 1) {
            EXPECT_EQ(Content(kDestFile), "new");
            // Exactly one entry, because kDest was made beforehand and so no directory level had
            // to be journaled.
            EXPECT_EQ(Journal(), (std::vector<Recorded>{{JOURNAL_FILE, kDestFile}}));
        } else {
            EXPECT_TRUE(Journal().empty());
        }
        return;
    }
    EXPECT_TRUE(Journal().empty()) << "a file that was there is never journaled";
    if (c.dest == Dest::Directory) {
        EXPECT_TRUE(IsDir(kDestFile));
        return;
    }
    // Content is the firm proof of a replacement. In the EqualTimeWritable row both times are
    // kOld, so the time check below would pass whether or not the copy was made.
    EXPECT_EQ(Content(kDestFile), c.replaced ? "new" : "old");
    EXPECT_EQ(MTime(kDestFile), c.replaced ? kOld : c.destTime);
    EXPECT_EQ(Attributes(kDestFile), c.attributesAfter);
}

// The archive bit is in all of these sets, so the rows differ just in the bits that matter to the
// policy.
constexpr DWORD kArchive = FILE_ATTRIBUTE_ARCHIVE;
constexpr DWORD kReadOnly = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE;
constexpr DWORD kReadOnlyHidden =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
constexpr DWORD kHidden = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
constexpr DWORD kTemporary = FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_ARCHIVE;

// Several rows set one flag against the other. ReadOnlyKeptWhenNotAllowed has an older file and
// replaceNewer 1, yet overwriteReadOnly 0 alone keeps it and gives -1. TemporaryFileRefused has
// both flags at 1 and an older file, and still ends in 0 with the file untouched, so neither flag
// lifts that refusal.
INSTANTIATE_TEST_SUITE_P(
    Destinations, OverwriteTest,
    ::testing::Values(
        // label, source, dest, attributes, time, overwrite ro, replace newer, result,
        // replaced, attributes after
        OverwriteCase{"NoDestination", true, Dest::None, 0, 0, 1, 0, 1, true, 0},
        OverwriteCase{"OlderWritable", true, Dest::File, kArchive, kOld - 10, 1, 0, 2, true,
                      kArchive},
        OverwriteCase{"EqualTimeWritable", true, Dest::File, kArchive, kOld, 1, 0, 2, true,
                      kArchive},
        OverwriteCase{"NewerKept", true, Dest::File, kArchive, kNew, 1, 0, -1, false, kArchive},
        OverwriteCase{"NewerReplacedWhenAsked", true, Dest::File, kArchive, kNew, 1, 1, 2, true,
                      kArchive},
        OverwriteCase{"ReadOnlyKeptWhenNotAllowed", true, Dest::File, kReadOnly, kOld - 10, 0, 1,
                      -1, false, kReadOnly},
        OverwriteCase{"ReadOnlyOlderReplaced", true, Dest::File, kReadOnly, kOld - 10, 1, 0, 2,
                      true, kArchive},
        // The read-only bit stays cleared although the newer file is left in place, and only
        // that bit goes.
        OverwriteCase{"ReadOnlyNewerLosesOnlyTheBit", true, Dest::File, kReadOnlyHidden, kNew, 1, 0,
                      -1, false, kHidden},
        OverwriteCase{"TemporaryFileRefused", true, Dest::File, kTemporary, kOld - 10, 1, 1, 0,
                      false, kTemporary},
        OverwriteCase{"DestinationIsDirectory", true, Dest::Directory, 0, 0, 1, 1, 0, false, 0},
        OverwriteCase{"MissingSourceNoDestination", false, Dest::None, 0, 0, 1, 1, 0, false, 0},
        OverwriteCase{"MissingSourceExistingDestination", false, Dest::File, kArchive, kOld - 10, 1,
                      1, 0, false, kArchive}),
    CaseLabel());

TEST_P(PlacementTest, CopyIntoMissingFolderJournalsLevelsFirst) {
    MakeFile(kSrcFile, "new");
    EXPECT_EQ(CopyInstallFile("f.txt", kSrc, "C:\\T\\X\\Y", 1, 0, &head, JOURNAL_FILE), 1);
    EXPECT_EQ(Content("C:\\T\\X\\Y\\f.txt"), "new");
    // The journal reads newest first. The levels were made from C:\T down and the file came last,
    // so the list starts with the file and ends with C:\T: a walk from the head meets the contents
    // before the folder that holds them.
    EXPECT_EQ(Journal(), (std::vector<Recorded>{{JOURNAL_FILE, "C:\\T\\X\\Y\\f.txt"},
                                                {JOURNAL_DIRECTORY, "C:\\T\\X\\Y"},
                                                {JOURNAL_DIRECTORY, "C:\\T\\X"},
                                                {JOURNAL_DIRECTORY, "C:\\T"}}));
    ExpectReleased();
}

TEST_P(PlacementTest, FailedCopyIntoMissingFolderKeepsJournaledLevels) {
    // The folder levels are made before the missing source is noticed. The call gives 0 but does
    // not take them back, so their entries must stay in the journal for a later undo.
    EXPECT_EQ(CopyInstallFile("absent.txt", kSrc, "C:\\T\\X", 1, 0, &head, JOURNAL_FILE), 0);
    EXPECT_TRUE(IsDir("C:\\T\\X"));
    EXPECT_EQ(Journal(), (std::vector<Recorded>{{JOURNAL_DIRECTORY, "C:\\T\\X"},
                                                {JOURNAL_DIRECTORY, "C:\\T"}}));
    ExpectReleased();
}

TEST_P(PlacementTest, CopyToAFolderThatCannotBeMadeFails) {
    MakeFile(kSrcFile, "new");
    EXPECT_EQ(CopyInstallFile("f.txt", kSrc, "Q:\\X", 1, 0, &head, JOURNAL_FILE), 0);
    // The head still points at the fixture's sentinel, which means that no entry was put in front
    // of it, not even for a folder level.
    EXPECT_EQ(head, &sentinel);
    ExpectReleased();
}

TEST_P(PlacementTest, FailedReplacementLeavesTheOldFile) {
    MakeFile(kSrcFile, "new", kOld);
    // Older than the source, so the policy allows the replacement and the injected fault is the
    // one thing that can stop it.
    MakeFile(kDestFile, "old", kOld - 10);
    pg::faults::FailNth("CopyFileA", 2);  // the first copy fails on the existing file anyway
    EXPECT_EQ(CopyInstallFile("f.txt", kSrc, kDest, 1, 0, &head, JOURNAL_FILE), 0);
    EXPECT_EQ(Content(kDestFile), "old");
    EXPECT_EQ(head, &sentinel);
    ExpectReleased();
}

TEST_P(PlacementTest, CopyUsesTheCallersKind) {
    MakeFile(kSrcFile, "new");
    MakeDir(kDest);
    // The kind is a label for the journal entry: the copy itself goes as with JOURNAL_FILE, under
    // the same policy arguments.
    EXPECT_EQ(CopyInstallFile("f.txt", kSrc, kDest, 1, 0, &head, JOURNAL_FONT), 1);
    EXPECT_EQ(Journal(), (std::vector<Recorded>{{JOURNAL_FONT, kDestFile}}));
}

TEST_P(PlacementTest, CopyWithoutJournalStillCopies) {
    MakeFile(kSrcFile, "new");
    // A null head means that no journal is kept. The folder C:\T is made and the file copied all
    // the same, and the head must stay null rather than receive a first entry.
    JournalEntry* nullHead = nullptr;
    EXPECT_EQ(CopyInstallFile("f.txt", kSrc, "C:\\T", 1, 0, &nullHead, JOURNAL_FILE), 1);
    EXPECT_EQ(nullHead, nullptr);
    // No g.txt was put in the source folder, so this call takes the failure path, this time with a
    // null pointer in place of a pointer to a null head.
    EXPECT_EQ(CopyInstallFile("g.txt", kSrc, "C:\\T", 1, 0, nullptr, JOURNAL_FILE), 0);
    EXPECT_EQ(Content("C:\\T\\f.txt"), "new");
    ExpectReleased();
}

// Files from a CD are read-only; so are their copies, until a later run replaces them.
TEST_P(PlacementTest, ReadOnlySourceGivesReadOnlyCopyThatALaterRunReplaces) {
    MakeFile(kSrcFile, "v1", kOld);
    // The copy takes over the source's attributes along with its content, which is where the
    // read-only bit of the destination comes from.
    SetAttributes(kSrcFile, kReadOnly);
    MakeDir(kDest);
    ASSERT_EQ(CopyInstallFile("f.txt", kSrc, kDest, 1, 0, &head, JOURNAL_FILE), 1);
    EXPECT_EQ(Attributes(kDestFile), kReadOnly);

    // The next run's medium holds a file of the same age: the copy is replaced, read-only again.
    SetAttributes(kSrcFile, kArchive);
    // The source had to be made writable first, or the new content could not be written over it.
    // The time stays kOld, equal to the copy's, and equal is enough for a replacement.
    MakeFile(kSrcFile, "v2", kOld);
    SetAttributes(kSrcFile, kReadOnly);
    EXPECT_EQ(CopyInstallFile("f.txt", kSrc, kDest, 1, 0, &head, JOURNAL_FILE), 2);
    EXPECT_EQ(Content(kDestFile), "v2");
    EXPECT_EQ(Attributes(kDestFile), kReadOnly);

    // A medium with an older file leaves the copy in place, but writable.
    SetAttributes(kSrcFile, kArchive);
    // Now the copy in place, with time kOld, is the newer one against kOld - 100, so it is kept
    // with -1. Its read-only bit was cleared before that was decided and is not put back.
    MakeFile(kSrcFile, "v0", kOld - 100);
    EXPECT_EQ(CopyInstallFile("f.txt", kSrc, kDest, 1, 0, &head, JOURNAL_FILE), -1);
    EXPECT_EQ(Content(kDestFile), "v2");
    EXPECT_EQ(Attributes(kDestFile), kArchive);

    // Three calls leave one entry: the first made the file, the second replaced a file that was
    // there, and the third changed no content.
    EXPECT_EQ(Journal(), (std::vector<Recorded>{{JOURNAL_FILE, kDestFile}}));
    ExpectReleased();
}

TEST_P(PlacementTest, FailingToClearReadOnlyIsAFailure) {
    MakeFile(kSrcFile, "new", kOld);
    MakeFile(kDestFile, "old", kOld - 10);
    SetAttributes(kDestFile, kReadOnly);
    // Armed after the attributes are set, so that no setup call can use up the count. The
    // destination is older and overwriting is allowed, so without the fault the result would be 2;
    // a bit that cannot be cleared gives 0, not the -1 of a file kept by policy.
    pg::faults::FailNth("SetFileAttributesA", 1);
    EXPECT_EQ(CopyInstallFile("f.txt", kSrc, kDest, 1, 0, &head, JOURNAL_FILE), 0);
    EXPECT_EQ(Content(kDestFile), "old");
    ExpectReleased();
}

// Two spellings of a source and a destination folder, and whether CopyInstallFile takes them for
// the same folder.
struct SameFolderCase {
    const char* label;
    const char* sourceDir;
    const char* destDir;
    bool same;
};

class SameFolderTest : public PlacementTestFixture,
                       public ::testing::WithParamInterface<SameFolderCase> {
  protected:
    void SetUp() override {
        // The base must run first: tmp() and root() name places that belong to its set-up.
        PlacementTestFixture::SetUp();
        // Drive D: is a folder of its own.
        MakeHostDirs(tmp() + "/drive_d");
        // Drive letters resolve through links in dosdevices, so D: gets a host directory apart
        // from the one behind C:.
        std::filesystem::create_directory_symlink(tmp() + "/drive_d", root() + "/dosdevices/d:");
    }
};

TEST_P(SameFolderTest, CopiesOnlyBetweenDifferentFolders) {
    const SameFolderCase& c = GetParam();
    MakeFile(std::string(c.sourceDir) + "\\f.txt", "src");
    std::string destFile = std::string(c.destDir) + "\\f.txt";

    // The result is 1 both when the file is copied and when the folders are the same, so the
    // journal has to tell the two apart.
    EXPECT_EQ(CopyInstallFile("f.txt", c.sourceDir, c.destDir, 1, 0, &head, JOURNAL_FILE), 1);

    if (c.same) {
        EXPECT_TRUE(Journal().empty());
        EXPECT_EQ(Content(destFile), "src");
    } else {
        EXPECT_EQ(Content(destFile), "src");
        // ASSERT rather than EXPECT, because front() on an empty vector is undefined.
        ASSERT_FALSE(Journal().empty());
        // Just the front is compared: destination folders that had to be made, such as the levels
        // below D:, add directory entries behind the file's.
        EXPECT_EQ(Journal().front(), (Recorded{JOURNAL_FILE, destFile}));
    }
    ExpectReleased();
}

// The rows mark the limits of the comparison. "C:\Src/X" equals "C:/Src\X" because both separators
// count as one. "D:" is a prefix of its destination, which must not be enough. "C:\Src" and
// "C:\Srd" have the same length and differ in the last character alone.
INSTANTIATE_TEST_SUITE_P(
    Folders, SameFolderTest,
    ::testing::Values(SameFolderCase{"SeparatorsDiffer", "C:\\Src/X", "C:/Src\\X", true},
                      SameFolderCase{"Identical", "C:\\Src", "C:\\Src", true},
                      SameFolderCase{"DriveRootAndFolderOnIt",
                                     "D:", "D:\\Program Files\\Pelm\\Pageglow", false},
                      SameFolderCase{"DifferentFolders", "C:\\Src", "C:\\Srd", false}),
    CaseLabel());

// Letter case counts in the same-folder test, so the file is copied onto itself; that copy
// fails, as on Windows, and the file must come through whole.
TEST_P(PlacementTest, FolderSpeltInOtherCaseTriesToCopyTheFileOntoItself) {
    MakeFile("C:\\Src\\f.txt", "src");
    EXPECT_EQ(CopyInstallFile("f.txt", "C:\\Src", "C:\\SRC", 1, 0, &head, JOURNAL_FILE), 0);
    EXPECT_EQ(Content("C:\\Src\\f.txt"), "src");
    // No directory entry appears either, since C:\SRC already resolves to the existing folder and
    // no level had to be made.
    EXPECT_EQ(head, &sentinel);
    ExpectReleased();
}

TEST_P(PlacementTest, SameFolderWithMissingFileIsNothingToDo) {
    MakeDir("C:\\Src");
    // The two folders differ in a separator only, so the call ends with 1 before the source is
    // looked for. A result of 1 is therefore no proof that the file exists.
    EXPECT_EQ(CopyInstallFile("absent.txt", "C:\\Src", "C:/Src", 1, 0, &head, JOURNAL_FILE), 1);
    EXPECT_FALSE(Exists("C:\\Src\\absent.txt"));
    EXPECT_TRUE(Journal().empty());
    ExpectReleased();
}

TEST_P(PlacementTest, CopyRefusesPathsThatDoNotFit) {
    // "C:\" + 150 = 153 characters; with "\" and a name of 145 the joined path has 299.
    std::string destDir = "C:\\" + std::string(150, 'd');
    std::string fits(145, 'n');
    // One character more: 153 + 1 + 146 = 300, which together with the terminating zero no longer
    // fits where 299 characters do.
    std::string tooLong(146, 'n');
    MakeFile(std::string(kSrc) + "\\" + fits, "a");
    MakeFile(std::string(kSrc) + "\\" + tooLong, "b");

    EXPECT_EQ(CopyInstallFile(tooLong.c_str(), kSrc, destDir.c_str(), 1, 0, &head, JOURNAL_FILE),
              0);
    EXPECT_FALSE(Exists(destDir)) << "a refused path touches nothing";
    // Here the folder alone has 3 + 297 = 300 characters, so it is too long before a name is even
    // joined to it.
    std::string longFolder = "C:\\" + std::string(297, 'x');
    EXPECT_EQ(CopyInstallFile("f", kSrc, longFolder.c_str(), 1, 0, &head, JOURNAL_FILE), 0);
    // Source and destination are the same string, which would otherwise give 1. The 0 shows that
    // the length check is not skipped for equal folders.
    EXPECT_EQ(
        CopyInstallFile("f", longFolder.c_str(), longFolder.c_str(), 1, 0, &head, JOURNAL_FILE), 0);
    // Checked before the accepted copy below, which does add entries and moves the head.
    EXPECT_EQ(head, &sentinel);

    // The same destination folder as in the refused call, with a name one character shorter: the
    // refusal came from the length and nothing else.
    EXPECT_EQ(CopyInstallFile(fits.c_str(), kSrc, destDir.c_str(), 1, 0, &head, JOURNAL_FILE), 1);
    EXPECT_EQ(Content(destDir + "\\" + fits), "a");
    ExpectReleased();
}

// Fonts: one that is there is never replaced; nothing is journaled.
struct FontCase {
    const char* label;
    bool sourceExists;
    bool destExists;
    // 1 says that the font is in place afterwards, whether it was copied now or was there already;
    // 0 is left for a font found in neither folder.
    int result;
    const char* contentAfter;  // nullptr: no font in the fonts folder
};

class FontTest : public PlacementTestFixture, public ::testing::WithParamInterface<FontCase> {};

TEST_P(FontTest, PlacesMissingFontsOnly) {
    const FontCase& c = GetParam();
    const std::string fonts = "C:\\WINDOWS\\Fonts";
    // The source is newer than the installed font, so the overwrite policy for ordinary files
    // would replace it. That the old content survives shows that fonts do not follow that policy.
    if (c.sourceExists) MakeFile("C:\\Src\\PG.TTF", "new font", kNew);
    if (c.destExists) MakeFile(fonts + "\\PG.TTF", "old font", kOld);

    EXPECT_EQ(CopyFontFile("PG.TTF", "C:\\Src", fonts.c_str(), &head), c.result);

    if (c.contentAfter != nullptr) {
        EXPECT_EQ(Content(fonts + "\\PG.TTF"), c.contentAfter);
    } else {
        EXPECT_FALSE(Exists(fonts + "\\PG.TTF"));
    }
    // Holds for the Absent row too: a font that was newly placed still leaves the journal as it
    // was.
    EXPECT_EQ(head, &sentinel);
    ExpectReleased();
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, FontTest,
    ::testing::Values(FontCase{"Absent", true, false, 1, "new font"},
                      FontCase{"PresentAndOlderKept", true, true, 1, "old font"},
                      FontCase{"PresentWithoutSource", false, true, 1, "old font"},
                      FontCase{"AbsentWithoutSource", false, false, 0, nullptr}),
    CaseLabel());

// A run-time file of the system folder: under the overwrite policy when the system folder holds
// the machine's copy, left out when only another folder of the search path does.
enum class MachineCopy { None, SystemOlder, SystemNewer, WindowsFolder };

struct SystemFileCase {
    const char* label;
    MachineCopy machine;
    // -1 covers two outcomes, a newer file kept in the system folder and a file left out because
    // the machine has it elsewhere; systemContentAfter tells them apart.
    int result;
    const char* systemContentAfter;  // nullptr: none in the system folder
    bool journaled;
};

class SystemFileTest : public PlacementTestFixture,
                       public ::testing::WithParamInterface<SystemFileCase> {};

TEST_P(SystemFileTest, NeverShadowsTheMachinesOwn) {
    const SystemFileCase& c = GetParam();
    const std::string system = "C:\\WINDOWS\\SYSTEM";
    MakeFile("C:\\Src\\msvcrt40.dll", "ours", kOld);
    // The fixture's machine comes with this DLL. Unless it goes first, the None and WindowsFolder
    // cases would find a copy in the system folder and test something else.
    ASSERT_TRUE(DeleteFileA((system + "\\MSVCRT40.DLL").c_str()));  // the fresh machine's
    // Time 1 lies before the source's kOld and kNew after it, so these two cases fall on either
    // side of the policy's age test.
    if (c.machine == MachineCopy::SystemOlder) MakeFile(system + "\\MSVCRT40.DLL", "machine", 1);
    if (c.machine == MachineCopy::SystemNewer) MakeFile(system + "\\MSVCRT40.DLL", "machine", kNew);
    if (c.machine == MachineCopy::WindowsFolder) MakeFile("C:\\WINDOWS\\MSVCRT40.DLL", "machine");

    EXPECT_EQ(CopySystemFile("msvcrt40.dll", "C:\\Src", system.c_str(), &head), c.result);

    if (c.systemContentAfter != nullptr) {
        // The machine's copy was written as MSVCRT40.DLL and is read here in lower case: names are
        // looked up without regard to case, so both spellings reach one file.
        EXPECT_EQ(Content(system + "\\msvcrt40.dll"), c.systemContentAfter);
    } else {
        EXPECT_FALSE(Exists(system + "\\msvcrt40.dll"));
    }
    if (c.machine == MachineCopy::WindowsFolder) {
        EXPECT_EQ(Content("C:\\WINDOWS\\MSVCRT40.DLL"), "machine");
    }
    // The entry carries the name as the caller spelt it, in lower case. A comparison of Recorded
    // paths is a comparison of text, so the spelling matters here.
    const std::vector<Recorded> journaled = {{JOURNAL_FILE, system + "\\msvcrt40.dll"}};
    EXPECT_EQ(Journal(), c.journaled ? journaled : std::vector<Recorded>{});
    ExpectReleased();
}

INSTANTIATE_TEST_SUITE_P(
    SystemFiles, SystemFileTest,
    ::testing::Values(
        SystemFileCase{"NewerInSystemFolderKept", MachineCopy::SystemNewer, -1, "machine", false},
        SystemFileCase{"OlderInSystemFolderReplaced", MachineCopy::SystemOlder, 2, "ours", false},
        SystemFileCase{"OnlyInWindowsFolderLeftThere", MachineCopy::WindowsFolder, -1, nullptr,
                       false},
        SystemFileCase{"NowhereCopied", MachineCopy::None, 1, "ours", true}),
    CaseLabel());

PG_ON_BOTH_STACKS(PlacementTest);

}  // namespace pg::test
