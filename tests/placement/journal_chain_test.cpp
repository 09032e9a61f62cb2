// The journal chain and its rollback, newest first, on real files.
#include <cstring>
#include <string>
#include <vector>

#include "journal/journal.h"
#include "platform/testing.h"
#include "tests/placement/placement_fixture.h"

namespace pg::test {

using Lines = std::vector<std::string>;

// A null head stands for no journal at all: a push gives null back instead of starting a chain,
// and a pop of null is accepted too.
TEST(JournalChain, PushOntoNullRecordsNothing) {
    EXPECT_EQ(JournalPush(nullptr, JOURNAL_FILE, "C:\\x"), nullptr);
    EXPECT_EQ(JournalPop(nullptr), nullptr);
}

// The one buffer is rewritten between and after the pushes, so an entry that kept the caller's
// pointer instead of a copy would show the wrong text.
TEST(JournalChain, PushesNewestFirstWithOwnPathCopies) {
    JournalEntry sentinel{JOURNAL_END};
    char buffer[300] = "C:\\Dest\\first.txt";
    JournalEntry* head = JournalPush(&sentinel, JOURNAL_FILE, buffer);
    ASSERT_NE(head, &sentinel);
    std::strcpy(buffer, "C:\\Dest\\second");
    head = JournalPush(head, JOURNAL_DIRECTORY, buffer);
    // Fills 299 of the 300 bytes. The last one is still zero from the initializer, so the buffer
    // stays a terminated string.
    std::memset(buffer, 'z', sizeof buffer - 1);

    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->kind, JOURNAL_DIRECTORY);
    EXPECT_STREQ(head->path, "C:\\Dest\\second");
    ASSERT_NE(head->next, nullptr);
    EXPECT_EQ(head->next->kind, JOURNAL_FILE);
    EXPECT_STREQ(head->next->path, "C:\\Dest\\first.txt");
    EXPECT_EQ(head->next->next, &sentinel);

    // Two pops for two pushes lead back to the sentinel, which is a local variable and must come
    // through with its kind and null path unchanged.
    head = JournalPop(head);
    head = JournalPop(head);
    EXPECT_EQ(head, &sentinel);
    EXPECT_EQ(sentinel.kind, JOURNAL_END);
    EXPECT_EQ(sentinel.path, nullptr);
}

// Each entry holds its own copy of its path, exactly as long as the path, whatever the paths
// around it share; it stays as it was while the entries above it are popped.
TEST(JournalChain, EveryEntryKeepsItsOwnPathCopy) {
    const std::string longPath = "C:\\" + std::string(400, 'L') + "\\" + std::string(300, 'n');
    // The mix covers a shared folder, the folder itself as a path, a forward slash below it, a
    // name without a folder, an empty path, a path of 704 characters (3 + 400 + 1 + 300) and a
    // path that differs from the first only in case.
    const std::vector<std::string> paths = {"C:\\T/A\\one.txt", "C:\\T/A\\two.txt", "C:\\T/A",
                                            "C:\\T/A/B\\x",     "nofolder",         "",
                                            longPath,           "C:\\T/A\\ONE.TXT"};
    JournalEntry sentinel{JOURNAL_END};
    JournalEntry* head = &sentinel;
    std::string buffer;
    for (const std::string& path : paths) {
        buffer = path;
        head = JournalPush(head, JOURNAL_FILE, buffer.c_str());
        // Overwrites the text just pushed at its own length, so an entry pointing into the buffer
        // would read as a row of z.
        buffer.assign(buffer.size(), 'z');
    }
    // Walks from the head and expects the first 'count' paths in reverse: with 8 entries the head
    // holds paths[7] and the last one above the sentinel holds paths[0]. An ASSERT that fails in
    // here leaves only the lambda, not the test.
    auto expectChain = [&](std::size_t count) {
        const JournalEntry* e = head;
        for (std::size_t i = count; i > 0; --i, e = e->next) {
            ASSERT_NE(e, &sentinel);
            ASSERT_NE(e->path, nullptr);
            EXPECT_EQ(std::string(e->path), paths[i - 1]);
            // Compares addresses, not text: two neighbours may not share storage. The sentinel is
            // left out because its path is null.
            if (e->next != &sentinel) {
                EXPECT_NE(e->path, e->next->path);
            }
        }
        EXPECT_EQ(e, &sentinel);
    };
    expectChain(paths.size());
    // Checks the whole remaining chain after each pop, so a pop that damaged an older entry shows
    // at once. The last round calls expectChain(0), which skips the loop and only checks that the
    // head is the sentinel.
    for (std::size_t left = paths.size(); left > 0; --left) {
        head = JournalPop(head);
        expectChain(left - 1);
    }
    EXPECT_EQ(head, &sentinel);
    EXPECT_EQ(sentinel.path, nullptr);
}

// Rollback on the fixture's own chain. Push moves the fixture's head, so whatever a rollback
// leaves behind is still freed in TearDown.
class RollbackTest : public pg::test::OnBothStacksOf<PlacementTestFixture> {
  protected:
    void Push(int kind, const std::string& path) { head = JournalPush(head, kind, path.c_str()); }
};

// Both forms of null give 0: a pointer to a null head, which stays null, and a null pointer to the
// head itself.
TEST_P(RollbackTest, NullHeadIsRefused) {
    JournalEntry* nullHead = nullptr;
    EXPECT_EQ(RollbackJournal(&nullHead), 0);
    EXPECT_EQ(nullHead, nullptr);
    EXPECT_EQ(RollbackJournal(nullptr), 0);
}

// A chain that holds only the sentinel counts as success and returns 1. The rollback in the middle
// does real work, so the one after it meets a chain that has just been emptied.
TEST_P(RollbackTest, EmptyJournalAndSecondRollbackDoNothing) {
    MakeFile("C:\\Keep\\k.txt", "k");
    EXPECT_EQ(RollbackJournal(&head), 1);
    EXPECT_EQ(head, &sentinel);

    Push(JOURNAL_FILE, "C:\\Keep\\gone.txt");
    MakeFile("C:\\Keep\\gone.txt", "g");
    EXPECT_EQ(RollbackJournal(&head), 1);
    EXPECT_FALSE(Exists("C:\\Keep\\gone.txt"));
    EXPECT_EQ(RollbackJournal(&head), 1);
    EXPECT_EQ(head, &sentinel);
    EXPECT_TRUE(Exists("C:\\Keep\\k.txt"));
    ExpectReleased();
}

// The directory is recorded before its files, as it would be when created, so it is undone last:
// b, then a, then D. In the opposite order D would still hold files when its turn came, and a
// directory that is not empty is not removed.
TEST_P(RollbackTest, UndoesNewestFirst) {
    MakeFile("C:\\D\\a", "a");
    MakeFile("C:\\D\\b", "b");
    Push(JOURNAL_DIRECTORY, "C:\\D");
    Push(JOURNAL_FILE, "C:\\D\\a");
    Push(JOURNAL_FILE, "C:\\D\\b");

    EXPECT_EQ(RollbackJournal(&head), 1);

    EXPECT_FALSE(Exists("C:\\D")) << "the directory goes after its files";
    EXPECT_EQ(head, &sentinel);
    ExpectReleased();
}

// The directory cannot go while theirs.txt is in it, yet the result is still 1 and its entry is
// dropped from the chain.
TEST_P(RollbackTest, DirectoryHoldingAnUnrecordedFileStays) {
    MakeFile("C:\\D\\theirs.txt", "t");
    MakeFile("C:\\D\\ours.txt", "o");
    Push(JOURNAL_DIRECTORY, "C:\\D");
    Push(JOURNAL_FILE, "C:\\D\\ours.txt");

    EXPECT_EQ(RollbackJournal(&head), 1);

    EXPECT_FALSE(Exists("C:\\D\\ours.txt"));
    EXPECT_EQ(Content("C:\\D\\theirs.txt"), "t");
    EXPECT_EQ(head, &sentinel);
    ExpectReleased();
}

// Undone as ro.txt, then E, then D. D can only go once it is empty, so the single check on D also
// proves that the read-only file and the read-only directory were removed.
TEST_P(RollbackTest, ReadOnlyRecordedFileAndEmptyDirectoryAreRemoved) {
    MakeFile("C:\\D\\ro.txt", "r");
    MakeDir("C:\\D\\E");
    SetAttributes("C:\\D\\ro.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
    SetAttributes("C:\\D\\E", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY);
    Push(JOURNAL_DIRECTORY, "C:\\D");
    Push(JOURNAL_DIRECTORY, "C:\\D\\E");
    Push(JOURNAL_FILE, "C:\\D\\ro.txt");

    EXPECT_EQ(RollbackJournal(&head), 1);

    EXPECT_FALSE(Exists("C:\\D"));
    ExpectReleased();
}

// The stuck file is pushed last and so tried first, which shows that the walk goes on past a
// failure. D then stays because it still holds that file, and the result is 1 all the same.
TEST_P(RollbackTest, AnUndeletableFileIsPassedOver) {
    MakeFile("C:\\D\\stuck.txt", "s");
    MakeFile("C:\\D\\free.txt", "f");
    Push(JOURNAL_DIRECTORY, "C:\\D");
    Push(JOURNAL_FILE, "C:\\D\\free.txt");
    Push(JOURNAL_FILE, "C:\\D\\stuck.txt");
    pg::faults::FailPath("DeleteFileA", "C:\\D\\stuck.txt");

    EXPECT_EQ(RollbackJournal(&head), 1);

    EXPECT_TRUE(Exists("C:\\D\\stuck.txt"));
    EXPECT_FALSE(Exists("C:\\D\\free.txt"));
    EXPECT_TRUE(IsDir("C:\\D"));
    EXPECT_EQ(head, &sentinel);
    ExpectReleased();
}

// An end entry in the middle of the chain works like the sentinel: the entry above it is undone
// and freed, and the head comes to rest on the end entry itself. TearDown compares addresses
// rather than kinds, so it still frees this entry and the one below.
TEST_P(RollbackTest, EndEntryStopsTheWalk) {
    MakeFile("C:\\D\\below.txt", "b");
    MakeFile("C:\\D\\above.txt", "a");
    Push(JOURNAL_FILE, "C:\\D\\below.txt");
    Push(JOURNAL_END, "C:\\D");
    JournalEntry* bottom = head;
    Push(JOURNAL_FILE, "C:\\D\\above.txt");

    EXPECT_EQ(RollbackJournal(&head), 1);

    EXPECT_FALSE(Exists("C:\\D\\above.txt"));
    EXPECT_TRUE(Exists("C:\\D\\below.txt"));
    EXPECT_EQ(head, bottom);
    ASSERT_NE(head->next, nullptr);
    EXPECT_STREQ(head->next->path, "C:\\D\\below.txt") << "entries below are not freed";
    ExpectReleased();
}

// The entry with kind 7 sits between two file entries. It is taken off the chain without touching
// its file, and the older entry below it is still undone.
TEST_P(RollbackTest, UnknownKindIsDroppedAndTheWalkGoesOn) {
    MakeFile("C:\\D\\one.txt", "1");
    MakeFile("C:\\D\\seven.txt", "7");
    MakeFile("C:\\D\\two.txt", "2");
    Push(JOURNAL_FILE, "C:\\D\\one.txt");
    Push(7, "C:\\D\\seven.txt");
    Push(JOURNAL_FILE, "C:\\D\\two.txt");

    EXPECT_EQ(RollbackJournal(&head), 1);

    EXPECT_FALSE(Exists("C:\\D\\one.txt"));
    EXPECT_FALSE(Exists("C:\\D\\two.txt"));
    EXPECT_TRUE(Exists("C:\\D\\seven.txt"));
    EXPECT_EQ(head, &sentinel);
    ExpectReleased();
}

// The log runs newest first, so selfreg_ok comes before selfreg_fail although it was pushed
// second. The file whose unregistration fails is deleted as well.
TEST_P(RollbackTest, RecordedDllIsUnregisteredAndDeleted) {
    PutTestDll("selfreg_ok.dll", "C:\\WINDOWS\\SYSTEM");
    PutTestDll("selfreg_fail.dll", "C:\\WINDOWS\\SYSTEM");
    Push(JOURNAL_DLL, "C:\\WINDOWS\\SYSTEM\\selfreg_fail.dll");
    Push(JOURNAL_DLL, "C:\\WINDOWS\\SYSTEM\\selfreg_ok.dll");

    EXPECT_EQ(RollbackJournal(&head), 1);

    EXPECT_EQ(DllLog(),
              (Lines{"selfreg_ok DllUnregisterServer", "selfreg_fail DllUnregisterServer"}));
    EXPECT_FALSE(Exists("C:\\WINDOWS\\SYSTEM\\selfreg_ok.dll"));
    EXPECT_FALSE(Exists("C:\\WINDOWS\\SYSTEM\\selfreg_fail.dll"));
    EXPECT_EQ(head, &sentinel);
    ExpectReleased();
}

// The font was never added to the font table, so only the file is there to undo; that must not
// keep it from being deleted.
TEST_P(RollbackTest, RecordedFontFileIsDeleted) {
    MakeFile("C:\\WINDOWS\\Fonts\\PG.TTF", "font");
    Push(JOURNAL_FONT, "C:\\WINDOWS\\Fonts\\PG.TTF");

    EXPECT_EQ(RollbackJournal(&head), 1);

    EXPECT_FALSE(Exists("C:\\WINDOWS\\Fonts\\PG.TTF"));
    EXPECT_EQ(head, &sentinel);
    ExpectReleased();
}

PG_ON_BOTH_STACKS(RollbackTest);

}  // namespace pg::test
