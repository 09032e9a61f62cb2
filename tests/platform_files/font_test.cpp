// The font table: added files, removed once each, whatever the path's spelling.
#include "platform/testing.h"
#include "platform/win32.h"
#include "tests/support/machine_fixture.h"

namespace pg::test {
namespace {

// Each test starts with PGSANS.TTF on the machine's disk but not yet added. Its content is just
// the text "font", so these tests rely on AddFontResourceA taking a file that holds no real font
// data.
class FontTest : public pg::test::OnBothStacksOf<MachineTest> {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        WriteHostFile(host("C:\\WINDOWS\\Fonts") + "/PGSANS.TTF", "font");
    }
};

TEST_P(FontTest, AddThenRemove) {
    EXPECT_FALSE(fonts::IsLoaded("C:\\WINDOWS\\Fonts\\PGSANS.TTF"));
    EXPECT_EQ(AddFontResourceA("C:\\WINDOWS\\Fonts\\PGSANS.TTF"), 1);
    // Asked in lower case with forward slashes, though added in capitals with backslashes: both
    // spellings must reach the same entry.
    EXPECT_TRUE(fonts::IsLoaded("c:/windows/fonts/pgsans.ttf"));
    EXPECT_TRUE(RemoveFontResourceA("c:\\WINDOWS\\FONTS\\pgsans.ttf"));
    EXPECT_FALSE(fonts::IsLoaded("C:\\WINDOWS\\Fonts\\PGSANS.TTF"));
    // The single add was used up by the removal above, so a second one fails.
    EXPECT_FALSE(RemoveFontResourceA("C:\\WINDOWS\\Fonts\\PGSANS.TTF"));
}

TEST_P(FontTest, OnlyExistingFilesAreAdded) {
    EXPECT_EQ(AddFontResourceA("C:\\WINDOWS\\Fonts\\NONE.TTF"), 0);
    // This path exists but is a folder, which is refused with 0 like a missing file.
    EXPECT_EQ(AddFontResourceA("C:\\WINDOWS\\Fonts"), 0);
    EXPECT_EQ(AddFontResourceA("Q:\\x.ttf"), 0);
    EXPECT_FALSE(RemoveFontResourceA("C:\\WINDOWS\\Fonts\\NONE.TTF"));
    EXPECT_FALSE(RemoveFontResourceA("C:\\WINDOWS\\Fonts\\PGSANS.TTF"));  // never added
}

TEST_P(FontTest, EachAddIsRemovedOnce) {
    ASSERT_EQ(AddFontResourceA("C:\\WINDOWS\\Fonts\\PGSANS.TTF"), 1);
    // Two adds under two spellings are now outstanding for one file: the first removal leaves one,
    // so the font stays loaded, and the second leaves none.
    ASSERT_EQ(AddFontResourceA("C:\\WINDOWS\\Fonts\\pgsans.ttf"), 1);
    EXPECT_TRUE(RemoveFontResourceA("C:\\WINDOWS\\Fonts\\PGSANS.TTF"));
    EXPECT_TRUE(fonts::IsLoaded("C:\\WINDOWS\\Fonts\\PGSANS.TTF"));
    EXPECT_TRUE(RemoveFontResourceA("C:\\WINDOWS\\Fonts\\PGSANS.TTF"));
    EXPECT_FALSE(fonts::IsLoaded("C:\\WINDOWS\\Fonts\\PGSANS.TTF"));
}

TEST_P(FontTest, AFontWhoseFileHasGoneCanStillBeRemoved) {
    ASSERT_EQ(AddFontResourceA("C:\\WINDOWS\\Fonts\\PGSANS.TTF"), 1);
    ASSERT_TRUE(DeleteFileA("C:\\WINDOWS\\Fonts\\PGSANS.TTF"));
    // Removal has to find the entry without the file being there to look up.
    EXPECT_TRUE(RemoveFontResourceA("C:\\WINDOWS\\Fonts\\PGSANS.TTF"));
}

PG_ON_BOTH_STACKS(FontTest);

}  // namespace
}  // namespace pg::test
