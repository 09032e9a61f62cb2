// The resource description as the Windows program gets it: written as a script by rc_gen's
// writer, compiled by the real resource compiler, read back from the compiled file and compared
// with the description the stand-in builds its windows from.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/resource_description.h"
#include "platform/version/pe_reader.h"
#include "platform/win32.h"
#include "tests/resources/resource_file.h"
#include "tests/support/machine_fixture.h"
#include "tools/rc_gen/rc_text.h"

namespace pg::test {
namespace {

// First half of the keys in the map ReadResourceFile returns; the numbers are Windows' RT_ICON,
// RT_DIALOG, RT_GROUP_ICON and RT_VERSION.
constexpr std::uint16_t kTypeIcon = 3, kTypeDialog = 5, kTypeGroupIcon = 14, kTypeVersion = 16;
// WS_CHILD (0x40000000) with WS_VISIBLE (0x10000000), which a compiled item must carry on top of
// its described style.
constexpr DWORD kChildVisible = 0x50000000;

using Resources = std::map<std::pair<std::uint16_t, std::uint16_t>, ResourceBytes>;

// The predefined class of a compiled item: its atom, given as the atom or by its name (which
// Windows treats alike; windres writes the name); 0 for any other class.
WORD ClassOf(const NameOrOrdinal& windowClass) {
    // An ordinal is passed on unchecked, so 0x0083 comes back as 0x0083; only an unknown name
    // gives 0.
    if (windowClass.isOrdinal) return windowClass.ordinal;
    std::string name;
    for (char c : windowClass.text) name += static_cast<char>(std::tolower(c));
    if (name == "button") return DLGCLASS_BUTTON;
    if (name == "edit") return DLGCLASS_EDIT;
    if (name == "static") return DLGCLASS_STATIC;
    return 0;
}

// Takes a description through the whole round trip inside the test's temporary folder: icon files
// and script are written, windres compiles them, and the result comes back as a map that
// ExpectDialogs and the tests search by type and id.
class ResourceScript : public MachineTest {
  protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp, so without a compiler the machine is not opened and the
        // test body does not run.
        if (std::string(PG_WINDRES).empty()) GTEST_SKIP() << "no windres (g++-mingw-w64)";
        MachineTest::SetUp();
    }

    // Writes the table's script and icons, compiles them, and reads the compiled resources.
    Resources Compile(const RESOURCE_TABLE& table) {
        std::string script, error;
        // The loop below and the script writer both take an icon's path from here, so the script
        // names the files that were written: id 5 gives icon_5.ico in the temporary folder.
        auto iconFile = [&](WORD id) { return tmp() + "/icon_" + std::to_string(id) + ".ico"; };
        for (int i = 0; i < table.iconCount; ++i) {
            std::vector<unsigned char> bytes;
            // EXPECT rather than ASSERT, because gtest's fatal checks can only return from void
            // functions. A refused icon is recorded as a failure and the rest still runs.
            EXPECT_TRUE(pg::rc::IconFile(table.icons[i], bytes, error)) << error;
            WriteHostFile(iconFile(table.icons[i].id), std::string(bytes.begin(), bytes.end()));
        }
        EXPECT_TRUE(pg::rc::WriteScript(table, iconFile, script, error)) << error;
        return CompileScript(script);
    }

    // Compiles a script and reads the compiled resources.
    Resources CompileScript(const std::string& script) {
        WriteHostFile(tmp() + "/resources.rc", script);
        // The output format is stated as res, since windres can also write object files. Its error
        // output goes to a file so that a failed compile can show it.
        const std::string command = std::string(PG_WINDRES) + " '" + tmp() +
                                    "/resources.rc' -O res -o '" + tmp() + "/resources.res' 2>'" +
                                    tmp() + "/windres.txt'";
        // The text after << is evaluated only when the check fails, so windres.txt is not read
        // after a good compile.
        EXPECT_EQ(std::system(command.c_str()), 0) << ReadHostFile(tmp() + "/windres.txt");
        // If the compiler left no output this is an empty string, which gives an empty map; the
        // callers' lookups then fail with a plain message.
        const std::string res = ReadHostFile(tmp() + "/resources.res");
        return ReadResourceFile(ResourceBytes(res.begin(), res.end()));
    }

    // Every dialog of the table is in the compiled resources exactly as described.
    static void ExpectDialogs(const RESOURCE_TABLE& table, const Resources& resources) {
        // Only described dialogs are looked up, so a surplus one in the compiled file goes
        // unnoticed here. A failed ASSERT leaves this function, not the test that called it.
        for (int d = 0; d < table.dialogCount; ++d) {
            const DLGTEMPLATEDEF& def = table.dialogs[d];
            SCOPED_TRACE("dialog " + std::to_string(def.id));
            auto found = resources.find({kTypeDialog, def.id});
            ASSERT_NE(found, resources.end());
            std::optional<Dialog> dialog = ReadDialogEx(found->second);
            ASSERT_TRUE(dialog.has_value());
            EXPECT_EQ(dialog->style, def.style);
            EXPECT_EQ(dialog->exStyle, def.exStyle);
            // The read caption is a std::string and cannot tell a missing caption from an empty
            // one, so a null description counts as empty.
            EXPECT_EQ(dialog->caption, def.caption == nullptr ? "" : def.caption);
            EXPECT_EQ(dialog->font, def.fontName);
            EXPECT_EQ(dialog->pointSize, def.pointSize);
            // Compared as one vector, so a failure prints the whole rectangle at once.
            EXPECT_EQ(std::vector<int>({dialog->x, dialog->y, dialog->cx, dialog->cy}),
                      std::vector<int>({def.x, def.y, def.cx, def.cy}));
            // Must be fatal: the loop indexes the compiled items by the described count.
            ASSERT_EQ(dialog->items.size(), static_cast<std::size_t>(def.itemCount));
            for (int k = 0; k < def.itemCount; ++k) {
                const DLGITEMDEF& want = def.items[k];
                const DialogItem& got = dialog->items[static_cast<std::size_t>(k)];
                SCOPED_TRACE("item " + std::to_string(k));
                // A static item without an id is -1 in the compiled template's 32-bit field;
                // as the 16-bit control id Windows gives it, that is the description's 0xFFFF.
                EXPECT_EQ(got.id & 0xFFFF, want.id);
                EXPECT_EQ(ClassOf(got.windowClass), want.windowClass);
                // An edit field described as ES_LEFT | WS_BORDER (0x00800000) must therefore read
                // back as 0x50800000.
                EXPECT_EQ(got.style, want.style | kChildVisible);
                EXPECT_EQ(got.exStyle, 0u);
                EXPECT_EQ(std::vector<int>({got.x, got.y, got.cx, got.cy}),
                          std::vector<int>({want.x, want.y, want.cx, want.cy}));
                // The mask drops flags above the static type: 0x203 (SS_CENTERIMAGE with SS_ICON)
                // becomes 3. The class is tested too, because the same low bits mean something
                // else for a button, where 3 is BS_AUTOCHECKBOX. An icon item has the icon's id as
                // its title instead of a text.
                if ((want.style & SS_TYPEMASK) == SS_ICON && want.windowClass == DLGCLASS_STATIC) {
                    EXPECT_TRUE(got.title.isOrdinal);
                    EXPECT_EQ(got.title.ordinal, want.iconId);
                } else {
                    EXPECT_FALSE(got.title.isOrdinal);
                    EXPECT_EQ(got.title.text, want.text == nullptr ? "" : want.text);
                }
            }
        }
    }
};

TEST_F(ResourceScript, CompiledPagesAreTheDescribedOnes) {
    Resources resources = Compile(g_resourceTable);
    ExpectDialogs(g_resourceTable, resources);
    int dialogs = 0;
    // Each dialog key adds 1. Together with the lookups in ExpectDialogs, the equal count proves
    // that the compiled file has no extra dialogs.
    for (const auto& [key, data] : resources) dialogs += key.first == kTypeDialog;
    EXPECT_EQ(dialogs, g_resourceTable.dialogCount);
}

// Every icon is one 32 x 32 4-bit image whose pixels are the art's: the same colour where the
// art has a digit, transparent where it has '.'.
TEST_F(ResourceScript, CompiledIconsShowTheArt) {
    Resources resources = Compile(g_resourceTable);
    // Without this an empty table would pass, as the loop would check nothing.
    ASSERT_GT(g_resourceTable.iconCount, 0);
    for (int i = 0; i < g_resourceTable.iconCount; ++i) {
        const ICONDEF& art = g_resourceTable.icons[i];
        SCOPED_TRACE("icon " + std::to_string(art.id));
        // The description's id belongs to the icon group. The image itself is stored under another
        // id, chosen by the compiler, which has to be taken from the group's single entry.
        auto group = resources.find({kTypeGroupIcon, art.id});
        ASSERT_NE(group, resources.end());
        std::vector<GroupEntry> entries = ReadGroupIcon(group->second);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].width, art.width);
        EXPECT_EQ(entries[0].height, art.height);
        EXPECT_EQ(entries[0].bitCount, 4);
        auto image = resources.find({kTypeIcon, entries[0].iconId});
        ASSERT_NE(image, resources.end());
        std::optional<IconPixels> pixels = ReadIconImage(image->second);
        ASSERT_TRUE(pixels.has_value());
        // Both sizes must match before the pixel loop, which computes indexes from the art's size
        // and uses them on the compiled image's vectors.
        ASSERT_EQ(pixels->width, art.width);
        ASSERT_EQ(pixels->height, art.height);
        // Mismatches are counted so that a bad icon gives one failure, not up to 1024 for a 32 x
        // 32 image.
        int wrong = 0;
        for (int y = 0; y < art.height; ++y) {
            for (int x = 0; x < art.width; ++x) {
                const char c = art.rows[y][x];
                // Rows follow one another from the top: in an icon 32 wide, x = 5 and y = 2 is
                // pixel 69.
                const std::size_t at = static_cast<std::size_t>(y * art.width + x);
                const bool clear = c == '.';
                // Hexadecimal digit to palette index: '7' gives 7 and 'C' gives 67 - 65 + 10 = 12.
                // For '.' the result is meaningless, and the !clear test below keeps it from being
                // used as an index.
                const int digit = c <= '9' ? c - '0' : c - 'A' + 10;
                if (pixels->transparent[at] != clear ||
                    (!clear && pixels->colour[at] != art.palette[digit]))
                    ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// Texts the script must quote or escape come out of the compiler as they went in.
TEST_F(ResourceScript, TextsWithQuotesBackslashesAndLineBreaksSurvive) {
    // The first text ends in a backslash, which would stand right before the closing quote of a
    // script string. The third item has an empty text and x = -1, so a negative coordinate makes
    // the trip as well.
    const DLGITEMDEF items[] = {
        {1, DLGCLASS_STATIC, SS_LEFT, "Say \"Yes\" to C:\\Apps\\", 1, 2, 3, 4, 0},
        {2, DLGCLASS_STATIC, SS_LEFT, "two\nlines\tand a tab", 5, 6, 7, 8, 0},
        {3, DLGCLASS_EDIT, ES_LEFT | WS_BORDER, "", -1, 0, 10, 10, 0},
        {IDC_STATIC_ITEM, DLGCLASS_BUTTON, BS_PUSHBUTTON, "100% & \"more\"", 0, 0, 1, 1, 0},
    };
    const DLGTEMPLATEDEF dialogs[] = {
        {7, WS_POPUP | WS_CAPTION | DS_SETFONT, 0x00000008, "A \"quoted\" C:\\ caption",
         "MS Sans Serif", 8, 3, 4, 100, 50, items, static_cast<int>(std::size(items))},
    };
    // No icons, so Compile writes only the script.
    const RESOURCE_TABLE table = {dialogs, 1, nullptr, 0};
    ExpectDialogs(table, Compile(table));
}

// The version block of a program as Windows reads it: the fixed versions, the type, the
// translation and the texts, checked with the platform's own reader of version blocks.
void ExpectVersion(const VERSIONDEF& want, const std::uint8_t* block, std::size_t size) {
    pg::version::ByteRange fixed, translation;
    ASSERT_TRUE(pg::version::FindVersionValue(block, size, "\\", &fixed));
    // Reads a little-endian 32-bit value byte by byte at an offset within the fixed part, so the
    // block needs no particular alignment.
    auto dword = [&](std::size_t at) {
        const std::uint8_t* p = block + fixed.offset + at;
        return static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24);
    };
    auto high = [](const WORD(&v)[4]) { return static_cast<std::uint32_t>(v[0] << 16 | v[1]); };
    auto low = [](const WORD(&v)[4]) { return static_cast<std::uint32_t>(v[2] << 16 | v[3]); };
    // Offsets into VS_FIXEDFILEINFO: the file version is at 8 and 12, the product version at 16
    // and 20, the file type at 36.
    EXPECT_EQ(dword(8), high(want.fileVersion));
    EXPECT_EQ(dword(12), low(want.fileVersion));
    EXPECT_EQ(dword(16), high(want.productVersion));
    EXPECT_EQ(dword(20), low(want.productVersion));
    EXPECT_EQ(dword(36), 1u);  // VFT_APP
    ASSERT_TRUE(
        pg::version::FindVersionValue(block, size, "\\VarFileInfo\\Translation", &translation));
    // Four bytes are exactly one pair of language and code page, and the reads below rely on that
    // size.
    ASSERT_EQ(translation.size, 4u);
    EXPECT_EQ(block[translation.offset] | block[translation.offset + 1] << 8, 0x0409);
    // 1252 is 0x04E4, which with the language 0x0409 forms the table name 040904E4 expected below.
    EXPECT_EQ(block[translation.offset + 2] | block[translation.offset + 3] << 8, 1252);

    auto number = [](const WORD(&v)[4]) {
        return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) +
               "." + std::to_string(v[3]);
    };
    // The internal name is the file name up to its last dot, so "UnInstall.exe" gives "UnInstall".
    // The described name must contain a dot.
    const std::string internal(want.originalFilename,
                               std::strrchr(want.originalFilename, '.') - want.originalFilename);
    const std::map<std::string, std::string> texts = {
        {"040904E4 CompanyName", want.companyName},
        {"040904E4 FileDescription", want.fileDescription},
        {"040904E4 FileVersion", number(want.fileVersion)},
        {"040904E4 InternalName", internal},
        {"040904E4 OriginalFilename", want.originalFilename},
        {"040904E4 ProductName", want.productName},
        {"040904E4 ProductVersion", number(want.productVersion)},
    };
    // The whole maps are compared, so a surplus text fails just as a missing or changed one does.
    EXPECT_EQ(ReadVersionTexts(ResourceBytes(block, block + size)), texts);
}

TEST_F(ResourceScript, CompiledVersionIsTheDescribedOne) {
    // The names are pinned as literals because the later checks only compare the compiled block
    // with this same description and would follow a change in it.
    EXPECT_STREQ(g_versionInfo.companyName, "Pelm");
    EXPECT_STREQ(g_versionInfo.productName, "PageGlow");
    std::string script, error;
    ASSERT_TRUE(pg::rc::WriteVersionScript(g_versionInfo, script, error)) << error;
    const Resources resources = CompileScript(script);
    auto found = resources.find({kTypeVersion, 1});
    ASSERT_NE(found, resources.end());
    ExpectVersion(g_versionInfo, found->second.data(), found->second.size());
}

// The Windows build's programs carry their version blocks (skipped without that build).
TEST(BuiltPrograms, CarryTheirVersionBlocks) {
    // The uninstaller's expected version is spelled out here, while setup.exe is held to the
    // shared description.
    const VERSIONDEF uninstaller = {{1, 0, 0, 0}, {1, 0, 0, 0},           "Pelm",
                                    "PageGlow",   "PageGlow Uninstaller", "UnInstall.exe"};
    const struct {
        const char* file;
        const VERSIONDEF& want;
    } programs[] = {{"setup.exe", g_versionInfo}, {"UnInstall.exe", uninstaller}};
    const std::string medium = PG_WINDOWS_MEDIUM;
    // setup.exe alone decides whether there is a build to check; a folder that has it but lacks
    // UnInstall.exe is not skipped.
    if (!HostExists(medium + "/setup.exe")) GTEST_SKIP() << "no Windows build in " << medium;
    for (const auto& program : programs) {
        SCOPED_TRACE(program.file);
        const std::string bytes = ReadHostFile(medium + "/" + program.file);
        const auto* file = reinterpret_cast<const std::uint8_t*>(bytes.data());
        pg::version::ByteRange block;
        ASSERT_TRUE(pg::version::FindVersionResource(file, bytes.size(), &block));
        // The block is passed as a pointer into the file's bytes, so offsets found inside it count
        // from the start of the block.
        ExpectVersion(program.want, file + block.offset, block.size);
    }
}

// Needs no compiler, since the writer must refuse before anything is compiled; hence a plain TEST
// without the fixture.
TEST(ResourceScriptRefusal, NamesAVersionTextThatCannotBeWritten) {
    VERSIONDEF version = g_versionInfo;
    version.companyName = "";
    std::string script, error;
    EXPECT_FALSE(pg::rc::WriteVersionScript(version, script, error));
    EXPECT_NE(error.find("CompanyName"), std::string::npos) << error;
    // Starts again from the good description, so that the empty company name cannot be what the
    // second refusal reports.
    version = g_versionInfo;
    version.fileDescription = "bell\a";
    EXPECT_FALSE(pg::rc::WriteVersionScript(version, script, error));
    EXPECT_NE(error.find("FileDescription"), std::string::npos) << error;
}

// What the script cannot carry is refused with the place named, never written wrongly.
TEST(ResourceScriptRefusal, NamesWhatCannotBeWritten) {
    const DLGITEMDEF unknownClass[] = {{1, 0x0083, 0, "list", 0, 0, 1, 1, 0}};
    const DLGITEMDEF controlText[] = {{1, DLGCLASS_STATIC, SS_LEFT, "bell\a", 0, 0, 1, 1, 0}};
    // One fault per dialog: an item class outside the three that ClassOf names, a control
    // character in an item's text, and one in the caption.
    const DLGTEMPLATEDEF dialogs[] = {
        {20, DS_SETFONT, 0, "", "MS Sans Serif", 8, 0, 0, 1, 1, unknownClass, 1},
        {21, DS_SETFONT, 0, "", "MS Sans Serif", 8, 0, 0, 1, 1, controlText, 1},
        {22, DS_SETFONT, 0, "tab\tand\x01", "MS Sans Serif", 8, 0, 0, 1, 1, nullptr, 0},
    };
    for (const DLGTEMPLATEDEF& dialog : dialogs) {
        // Each dialog gets a table of its own, so one refusal cannot hide another.
        const RESOURCE_TABLE table = {&dialog, 1, nullptr, 0};
        std::string script, error;
        EXPECT_FALSE(pg::rc::WriteScript(
            table, [](WORD) { return std::string("x.ico"); }, script, error))
            << dialog.id;
        EXPECT_NE(error.find("dialog " + std::to_string(dialog.id)), std::string::npos) << error;
    }

    const COLORREF palette[16] = {};
    const char* const shortRow[2] = {"00", "0"};
    // 'G' is the first letter past the hexadecimal digits; it would stand for 16, one beyond the
    // palette's last index.
    const char* const badDigit[2] = {"00", "0G"};
    const ICONDEF icons[] = {{30, 2, 2, palette, shortRow}, {31, 2, 2, palette, badDigit}};
    for (const ICONDEF& icon : icons) {
        std::vector<unsigned char> bytes;
        std::string error;
        EXPECT_FALSE(pg::rc::IconFile(icon, bytes, error)) << icon.id;
        EXPECT_NE(error.find("icon " + std::to_string(icon.id)), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace pg::test
