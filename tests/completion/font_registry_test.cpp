// Announcing the placed fonts: their full names read from the real font files, the values of the
// Fonts key, the machine's font table and the one notice to the top-level windows.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/font_name.h"
#include "engine/font_registry.h"
#include "platform/testing.h"
#include "platform/win32.h"
#include "tests/support/font_change_listener.h"
#include "tests/support/machine_fixture.h"

namespace pg::test {
namespace {

// The folder as a drive path, the form the engine calls take. Paths built from it go through
// host() before the tests touch the file directly.
const std::string kFonts = "C:\\WINDOWS\\Fonts";

std::string SampleFont(const std::string& name) {
    return std::string(PGSETUP_SAMPLE_FONTS_DIR) + "/" + name;
}

// The file names do not match the fonts inside: Mono.ttf holds Liberation Sans Italic, for
// example. A full name found under the Fonts key must therefore have been read from the font data
// and cannot be derived from the file name.
class FontRegistryTest : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        Put("LiberationSerif-Regular.ttf", "Serif.ttf");
        Put("LiberationSans-Bold.ttf", "Sans.ttf");
        Put("LiberationMono-Regular.ttf", "Skipped.ttf");
        Put("LiberationSans-Italic.ttf", "Mono.ttf");
        // Plain text under a font's extension, so a .ttf name alone must not be enough to be read
        // or announced.
        WriteHostFile(host(kFonts + "\\Junk.ttf"), "no font at all");
    }
    void Put(const std::string& sample, const std::string& name) {
        // copy_file throws when the destination exists, so a test must not place two samples under
        // one name.
        std::filesystem::copy_file(SampleFont(sample), host(kFonts + "\\" + name));
    }
    // The data of a value of the Fonts key, or "<none>".
    static std::string Value(const char* key, const std::string& name) {
        HKEY k = nullptr;
        // Opening, unlike creating, leaves a missing key missing. The separate "<no key>" answer
        // lets a test tell an untouched key from one that merely lacks the value.
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS)
            return "<no key>";
        char data[300] = {};
        DWORD size = sizeof data;
        LONG rc = RegQueryValueExA(k, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(data),
                                   &size);
        RegCloseKey(k);
        return rc == ERROR_SUCCESS ? std::string(data) : "<none>";
    }
    bool Loaded(const std::string& name) const { return pg::fonts::IsLoaded(kFonts + "\\" + name); }
};

TEST_F(FontRegistryTest, ReadsTheFullNameOfEachSampleFont) {
    const struct {
        const char* file;
        const char* fullName;
    } cases[] = {
        {"LiberationSerif-Regular.ttf", "Liberation Serif"},
        {"LiberationSerif-BoldItalic.ttf", "Liberation Serif Bold Italic"},
        {"LiberationSans-Italic.ttf", "Liberation Sans Italic"},
        {"LiberationMono-Regular.ttf", "Liberation Mono"},
    };
    for (const auto& c : cases) {
        const std::string path = kFonts + "\\" + c.file;
        std::filesystem::copy_file(SampleFont(c.file), host(path));
        char name[64];
        EXPECT_TRUE(ReadFontFullName(path.c_str(), name, sizeof name)) << c.file;
        EXPECT_STREQ(name, c.fullName);
    }
}

TEST_F(FontRegistryTest, RefusesWhatIsNoFontOrDoesNotFit) {
    const std::string serif = kFonts + "\\Serif.ttf";
    const std::string bytes = ReadHostFile(host(serif));
    WriteHostFile(host(kFonts + "\\Cut.ttf"), bytes.substr(0, 200));  // the directory, no table
    const struct {
        const char* what;
        std::string path;
        // The size told to the function, not that of the array, which stays at 64 bytes in every
        // case.
        std::size_t size;
    } cases[] = {
        {"no TrueType font", kFonts + "\\Junk.ttf", 64},
        {"a file cut short", kFonts + "\\Cut.ttf", 64},
        {"no file", kFonts + "\\Missing.ttf", 64},
        {"a name longer than the buffer", serif, 16},  // "Liberation Serif" and its zero: 17
    };
    for (const auto& c : cases) {
        // A non-empty start shows that a refusal clears the buffer; a function that just returned
        // early would leave "stale" behind.
        char name[64] = "stale";
        EXPECT_FALSE(ReadFontFullName(c.path.c_str(), name, c.size)) << c.what;
        EXPECT_STREQ(name, "") << c.what;
    }
}

TEST_F(FontRegistryTest, AnnouncesEachPlacedFontOnceWithOneNotice) {
    // Opened before the fonts are announced, since a notice sent earlier would not reach it.
    FontChangeListener listener;
    ASSERT_TRUE(listener.Opened());
    // The folder holds five font-named files, yet two count: Serif.ttf and Sans.ttf. The second
    // argument selects the key, 0 for kFontsKey9x and 1 for kFontsKeyNT.
    EXPECT_EQ(AnnounceFonts(kFonts.c_str(), 0), 2);
    EXPECT_EQ(listener.Count(), 1);  // sent: handled by the time the call returns

    EXPECT_EQ(Value(kFontsKey9x, "Liberation Serif (TrueType)"), "Serif.ttf");
    EXPECT_EQ(Value(kFontsKey9x, "Liberation Sans Bold (TrueType)"), "Sans.ttf");
    EXPECT_TRUE(Loaded("Serif.ttf"));
    EXPECT_TRUE(Loaded("Sans.ttf"));
    // A skipped record, one placed elsewhere, one that is no font: neither named nor loaded.
    EXPECT_EQ(Value(kFontsKey9x, "Liberation Mono (TrueType)"), "<none>");
    EXPECT_EQ(Value(kFontsKey9x, "Liberation Sans Italic (TrueType)"), "<none>");
    EXPECT_FALSE(Loaded("Skipped.ttf"));
    EXPECT_FALSE(Loaded("Mono.ttf"));
    EXPECT_FALSE(Loaded("Junk.ttf"));
    EXPECT_EQ(Value(kFontsKeyNT, "Liberation Serif (TrueType)"), "<no key>");

    // Named already: nothing added again, no notice.
    EXPECT_EQ(AnnounceFonts(kFonts.c_str(), 0), 0);
    EXPECT_EQ(listener.Count(), 1);
    // Font resources are counted per add, so one removal empties the table entry only if the
    // second announcement did not load the font again.
    EXPECT_EQ(RemoveFontResourceA((kFonts + "\\Serif.ttf").c_str()), TRUE);
    EXPECT_FALSE(Loaded("Serif.ttf")) << "added once only";
}

TEST_F(FontRegistryTest, NeverOverwritesAValueTheMachineHas) {
    HKEY key = nullptr;
    // Created here because the machine starts without the NT key. Both the key and the value must
    // stand before the fonts are announced.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kFontsKeyNT, 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const char theirs[] = "LiberationSerif-Regular.ttf";
    // The size includes the terminator: 27 characters and the zero make 28 bytes.
    ASSERT_EQ(RegSetValueExA(key, "Liberation Serif (TrueType)", 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(theirs), sizeof theirs),
              ERROR_SUCCESS);
    RegCloseKey(key);

    // One instead of two: the name Liberation Serif is taken, although its data points at a
    // different file. The taken name also keeps Serif.ttf from being loaded, while Sans.ttf goes
    // through as usual.
    EXPECT_EQ(AnnounceFonts(kFonts.c_str(), 1), 1);
    EXPECT_EQ(Value(kFontsKeyNT, "Liberation Serif (TrueType)"), theirs);
    EXPECT_FALSE(Loaded("Serif.ttf"));
    EXPECT_EQ(Value(kFontsKeyNT, "Liberation Sans Bold (TrueType)"), "Sans.ttf");
    EXPECT_TRUE(Loaded("Sans.ttf"));
    EXPECT_EQ(Value(kFontsKey9x, "Liberation Sans Bold (TrueType)"), "<no key>");
}

}  // namespace
}  // namespace pg::test
