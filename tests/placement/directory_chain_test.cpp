// Directory chains: only the missing levels are made, shallowest first, and each is journaled.
#include <string>
#include <vector>

#include "engine/placement.h"
#include "platform/testing.h"
#include "tests/placement/placement_fixture.h"

namespace pg::test {

// One path with what exists before the call. A result of 1 means that levels were made, -1 that
// the directory was there already, and 0 that the chain could not be completed.
struct ChainCase {
    const char* label;
    std::vector<std::string> existingDirs;
    std::vector<std::string> existingFiles;
    std::string path;
    int result;
    std::vector<std::string> created;  // journaled, in order of creation
};

class ChainTest : public PlacementTestFixture, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(ChainTest, CreatesAndJournalsOnlyMissingLevels) {
    const ChainCase& c = GetParam();
    for (const auto& dir : c.existingDirs) MakeDir(dir);
    for (const auto& file : c.existingFiles) MakeFile(file, "x");

    EXPECT_EQ(CreateDirectoryChain(c.path.c_str(), nullptr, &head), c.result);

    std::vector<Recorded> expected;
    // The table lists levels in order of creation while the journal reads newest first, so the
    // list is turned round: {"C:\A\B", "C:\A\B\C"} is expected as C:\A\B\C, then C:\A\B.
    for (auto it = c.created.rbegin(); it != c.created.rend(); ++it) {
        expected.push_back({JOURNAL_DIRECTORY, *it});
    }
    EXPECT_EQ(Journal(), expected);
    for (const auto& dir : c.created) EXPECT_TRUE(IsDir(dir)) << dir;
    ExpectReleased();
}

// Journaled paths keep the separators that the caller typed, as in "C:/A/B", but lose a closing
// one. A file at the end of the path gives 0, not -1, because being there is not enough: it must
// be a directory.
INSTANTIATE_TEST_SUITE_P(
    Paths, ChainTest,
    ::testing::Values(
        ChainCase{
            "TwoLevelsBelowExisting", {"C:\\A"}, {}, "C:\\A\\B\\C", 1, {"C:\\A\\B", "C:\\A\\B\\C"}},
        ChainCase{"MixedSeparators", {"C:\\A"}, {}, "C:\\A/B\\C", 1, {"C:\\A/B", "C:\\A/B\\C"}},
        ChainCase{"ForwardSlashesOnly", {"C:\\A"}, {}, "C:/A/B/C", 1, {"C:/A/B", "C:/A/B/C"}},
        ChainCase{"OneLevelInOneStep", {"C:\\A"}, {}, "C:\\A\\B", 1, {"C:\\A\\B"}},
        // A folder typed with a closing separator is made whole and reported as made.
        ChainCase{
            "TrailingSeparator", {"C:\\A"}, {}, "C:\\A\\B\\C\\", 1, {"C:\\A\\B", "C:\\A\\B\\C"}},
        ChainCase{"EveryLevelBelowTheDrive",
                  {},
                  {},
                  "C:\\N1\\N2\\N3",
                  1,
                  {"C:\\N1", "C:\\N1\\N2", "C:\\N1\\N2\\N3"}},
        ChainCase{"ExistingDirectory", {}, {}, "C:\\WINDOWS", -1, {}},
        // A folder that is there is there, however it is typed; so is a drive's root.
        ChainCase{"ExistingDirectoryTrailingSeparator", {}, {}, "C:\\WINDOWS\\", -1, {}},
        ChainCase{"ExistingDirectoryTrailingSlashes", {}, {}, "C:/WINDOWS//", -1, {}},
        ChainCase{"DriveRoot", {}, {}, "C:\\", -1, {}},
        ChainCase{"BareDrive", {}, {}, "c:", -1, {}},
        ChainCase{"MissingDriveRoot", {}, {}, "Q:\\", 0, {}},
        ChainCase{"ExistingDirectoryOtherCase", {}, {}, "c:\\windows\\system", -1, {}},
        ChainCase{"ExistingFile", {}, {"C:\\A\\f.txt"}, "C:\\A\\f.txt", 0, {}},
        ChainCase{"BelowAFile", {}, {"C:\\A\\f.txt"}, "C:\\A\\f.txt\\B", 0, {}},
        ChainCase{"MissingDrive", {}, {}, "Q:\\X\\Y", 0, {}},
        ChainCase{"EmptyPath", {}, {}, "", 0, {}}),
    CaseLabel());

TEST_P(PlacementTest, ChainOnMissingDriveCreatesNothing) {
    EXPECT_EQ(CreateDirectoryChain("Q:\\X\\Y", nullptr, &head), 0);
    // Compares the head pointer itself, so even an entry added and left without a directory behind
    // it would show.
    EXPECT_EQ(head, &sentinel);
    ExpectReleased();
}

TEST_P(PlacementTest, FailureInForwardPassKeepsEarlierLevels) {
    MakeDir("C:\\A");
    // Calls: the whole path, C:\A\B\C (parent missing), C:\A\B (made), then forward
    // C:\A\B\C (made) and C:\A\B\C\D, which is made to fail.
    pg::faults::FailNth("CreateDirectoryA", 5);

    EXPECT_EQ(CreateDirectoryChain("C:\\A\\B\\C\\D", nullptr, &head), 0);

    EXPECT_TRUE(IsDir("C:\\A\\B\\C"));
    EXPECT_FALSE(Exists("C:\\A\\B\\C\\D"));
    // Nothing is rolled back after the failure. The caller gets 0, yet the two levels already made
    // stay on disk and in the journal, so whoever undoes the run can still find them; the level
    // that failed has no entry.
    EXPECT_EQ(Journal(), (std::vector<Recorded>{{JOURNAL_DIRECTORY, "C:\\A\\B\\C"},
                                                {JOURNAL_DIRECTORY, "C:\\A\\B"}}));
    ExpectReleased();
}

TEST_P(PlacementTest, ChainWithoutJournalOrOnNullHeadRecordsNothing) {
    // No journal at all: the last argument is a null pointer, and the directories are made as
    // usual.
    EXPECT_EQ(CreateDirectoryChain("C:\\A\\B", nullptr, nullptr), 1);
    EXPECT_TRUE(IsDir("C:\\A\\B"));

    JournalEntry* nullHead = nullptr;
    // The other form of no journal, a valid pointer to a null head. The head must stay null, since
    // an entry hung on it would start a list that nobody asked for.
    EXPECT_EQ(CreateDirectoryChain("C:\\P\\Q", nullptr, &nullHead), 1);
    EXPECT_TRUE(IsDir("C:\\P\\Q"));
    EXPECT_EQ(nullHead, nullptr);
    ExpectReleased();
}

TEST_P(PlacementTest, ChainAcceptsFullBufferAndRefusesLonger) {
    // "C:\" + 200 + "\" + 95 characters = 299: the longest path that fits.
    std::string parent = "C:\\" + std::string(200, 'p');
    std::string longest = parent + "\\" + std::string(95, 'q');
    ASSERT_EQ(longest.size(), 299u);
    // 203 + 1 + 96 = 300 characters, one more than fits.
    std::string tooLong = parent + "\\" + std::string(96, 'q');

    EXPECT_EQ(CreateDirectoryChain(tooLong.c_str(), nullptr, &head), 0);
    // The parent has just 203 characters and could have been made. Its absence shows that the
    // whole path is measured before the first directory is created.
    EXPECT_FALSE(Exists(parent));
    EXPECT_EQ(head, &sentinel);

    // Uses the same parent as the refused call, so both levels are still missing here and both
    // must be journaled, the longest path first.
    EXPECT_EQ(CreateDirectoryChain(longest.c_str(), nullptr, &head), 1);
    EXPECT_TRUE(IsDir(longest));
    EXPECT_EQ(Journal(),
              (std::vector<Recorded>{{JOURNAL_DIRECTORY, longest}, {JOURNAL_DIRECTORY, parent}}));
    ExpectReleased();
}

PG_ON_BOTH_STACKS(PlacementTest);

}  // namespace pg::test
