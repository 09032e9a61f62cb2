// The manifest generator: order, flags, the soundness rules (each naming the record) and the
// C++ it writes; and the generator itself refusing an unsound tree.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "engine/manifest.h"
#include "tests/install_run/build_dir.h"
#include "tests/support/machine_fixture.h"
#include "tools/manifest_gen/emit_source.h"
#include "tools/manifest_gen/name_order.h"
#include "tools/manifest_gen/soundness.h"
#include "tools/manifest_gen/tree_walk.h"

namespace pg::manifest {
namespace {

using pg::test::MachineTest;
using pg::test::MakeHostDirs;
using pg::test::WriteHostFile;

// Follows the generator's work in order: CompareNames sorts siblings, WalkTree turns a folder into
// a Table, CheckTable returns a message for an unsound table or nothing for a sound one, and
// EmitSource writes the table as C++. These are called directly, on small trees in the machine's
// temporary folder or on tables built in memory. The last test runs the built generator through
// the shell, to show that a problem in the table stops the output file from being written.
TEST(NameOrder, FoldsLowerCaseAndComparesBytes) {
    // Letters must fold to upper case: "D" is 0x44, below "_" at 0x5F, while a folded "d" would be
    // 0x64 and reverse the result.
    EXPECT_LT(CompareNames("ABD", "Ab_c"), 0);                   // "_" comes after every letter
    EXPECT_LT(CompareNames("Textures", "textureshelp.gif"), 0);  // a prefix first
    EXPECT_LT(CompareNames("MoreTemplates", "MyDocs"), 0);
    // Plain byte order would put "Fonts" first, since "F" is below "f"; folded, "L" against "N"
    // decides.
    EXPECT_LT(CompareNames("folder.gif", "Fonts"), 0);
    EXPECT_LT(CompareNames("SR Dlls", "SSR Dlls"), 0);
    // Zero means the same name but for case, which CheckTable reports as twins in one folder.
    EXPECT_EQ(CompareNames("readme.TXT", "README.txt"), 0);
}

// The three files the shortcuts point at, which every sound tree holds.
void Shortcuts(const std::string& root) {
    MakeHostDirs(root);
    // Leaving one out makes CheckTable report a missing shortcut target. The contents do not
    // matter here.
    for (const char* f : {"PageGlow.exe", "UnInstall.exe", "Readme.txt"})
        WriteHostFile(root + "/" + f, "x");
}

class TreeWalk : public pg::test::OnBothStacksOf<MachineTest> {
  protected:
    // A subfolder of tmp(), so that the generator's output and error files can lie beside the tree
    // without being listed in it.
    std::string tree() const { return tmp() + "/tree"; }
};

TEST_P(TreeWalk, ListsThePreOrderWithFlagsByRule) {
    Shortcuts(tree());
    MakeHostDirs(tree() + "/Fonts");
    WriteHostFile(tree() + "/Fonts/Balth___.ttf", "f");
    // Made before "SR Dlls", which must still be listed first: the order comes from the names, not
    // from creation.
    MakeHostDirs(tree() + "/System/SSR Dlls");
    MakeHostDirs(tree() + "/System/SR Dlls");
    WriteHostFile(tree() + "/System/msvcrt40.dll", "d");
    WriteHostFile(tree() + "/System/SSR Dlls/a.dll", "d");
    MakeHostDirs(tree() + "/MoreTemplates/Deep");
    WriteHostFile(tree() + "/MoreTemplates/Deep/t.htm", "t");
    WriteHostFile(tree() + "/textureshelp.gif", "g");
    MakeHostDirs(tree() + "/Textures");
    WriteHostFile(tree() + "/Textures/Ab_c.jpg", "j");
    WriteHostFile(tree() + "/Textures/ABD.jpg", "j");
    WriteHostFile(tree() + "/setup", "the installer");

    // The second argument names what to leave out, so "setup" is on disk but has no record.
    WalkResult walk = WalkTree(tree(), {"setup"});
    ASSERT_FALSE(walk.error) << *walk.error;
    std::vector<std::string> got;
    for (const Record& r : walk.table) {
        char flags[8];
        std::snprintf(flags, sizeof flags, "%02X", static_cast<unsigned>(r.flags));
        got.push_back(r.dir + "|" + r.name + "|" + flags);
    }
    // A folder's contents follow it directly, before its next sibling. Flags depend on place as
    // well as name: msvcrt40.dll in /System gets 10, while a.dll in /System/SSR Dlls gets 16.
    // "Deep" and the file in it both carry the 0x40 of MoreTemplates.
    const std::vector<std::string> expected = {"|Fonts|28",
                                               "/Fonts|Balth___.ttf|01",
                                               "|MoreTemplates|48",
                                               "/MoreTemplates|Deep|48",
                                               "/MoreTemplates/Deep|t.htm|40",
                                               "|PageGlow.exe|00",
                                               "|Readme.txt|00",
                                               "|System|28",
                                               "/System|msvcrt40.dll|10",
                                               "/System|SR Dlls|28",
                                               "/System|SSR Dlls|28",
                                               "/System/SSR Dlls|a.dll|16",
                                               "|Textures|08",
                                               "/Textures|ABD.jpg|00",
                                               "/Textures|Ab_c.jpg|00",
                                               "|textureshelp.gif|00",
                                               "|UnInstall.exe|00"};
    EXPECT_EQ(got, expected);
    EXPECT_FALSE(CheckTable(walk.table, static_cast<std::int64_t>(walk.table.size())));
}

TEST_P(TreeWalk, EmitsCompilableRecordsByteForByte) {
    // CheckTable would reject this table, for its backslash in a name and its missing shortcut
    // files; EmitSource is still expected to write it, so checking must come first.
    Table table = {{"Fun & Games!", "", 0x08}, {"say \"hi\"\\.txt", "/Fun & Games!", 0}};
    std::ostringstream out;
    EmitSource(table, out);
    const std::string text = out.str();
    EXPECT_NE(text.find("const ManifestEntry g_manifest[2] = {"), std::string::npos);
    EXPECT_NE(text.find("{\"say \\\"hi\\\"\\\\.txt\", \"/Fun & Games!\", 0x00u}"),
              std::string::npos);
    EXPECT_NE(text.find("const std::int32_t g_manifestCount = 2;"), std::string::npos);
    // The literal is split because "\xE91" would be read as a single hex escape. The output uses
    // octal, 0xE9 being 351; an octal escape ends after three digits, so the "1" that follows
    // stays a character of its own.
    EXPECT_EQ(QuoteLiteral(std::string("\xE9"
                                       "1",
                                       2)),
              "\"\\3511\"");

    std::ostringstream empty;
    EmitSource({}, empty);
    // C++ has no arrays of length zero, so one unused element is declared and the count of 0 tells
    // readers to stop.
    EXPECT_NE(empty.str().find("g_manifest[1] = {\n};"), std::string::npos);
    EXPECT_NE(empty.str().find("g_manifestCount = 0;"), std::string::npos);
}

// Each rule, broken once in an otherwise sound table, is reported with the record that breaks it.
struct Unsound {
    // Also becomes the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* label;
    Table table;
    std::int64_t count;  // -1: the table's size
    std::string message;
    // Found by GoogleTest when it prints the parameter; otherwise a failure could show the raw
    // bytes of the struct.
    friend void PrintTo(const Unsound& c, std::ostream* os) { *os << c.label; }
};

// Satisfies all the rules with five records. Places matter to the cases below: the /Docs subtree
// is records 1 and 2, and the root files follow in name order.
Table Sound() {
    return {{"Docs", "", 0x08},
            {"a.txt", "/Docs", 0},
            {"PageGlow.exe", "", 0},
            {"Readme.txt", "", 0},
            {"UnInstall.exe", "", 0}};
}
// The index counts from 0 and messages count from 1, so With(2, r) makes r record 3, just after
// the /Docs subtree. An index of 5 appends; a larger one would be out of range.
Table With(std::size_t at, Record r) {
    Table t = Sound();
    t.insert(t.begin() + static_cast<std::ptrdiff_t>(at), r);
    return t;
}

class SoundnessRule : public ::testing::TestWithParam<Unsound> {};

TEST_P(SoundnessRule, NamesTheRecord) {
    const Unsound& c = GetParam();
    auto problem =
        CheckTable(c.table, c.count < 0 ? static_cast<std::int64_t>(c.table.size()) : c.count);
    // Stops here if no problem was found, since the next line dereferences the result.
    ASSERT_TRUE(problem);
    EXPECT_EQ(*problem, c.message);
}

// Some cases break two rules, and the message fixes which is reported: the empty name and "a\b"
// also sort before "Docs", yet the complaint is about the name. Others are placed to break just
// one: "Pa.txt" sorts between "Docs" and "PageGlow.exe", so its flag is the sole fault, and
// "b.txt" follows "a.txt" in order but has a root file between them. The lengths are one past the
// limit: 101 for a name, and a slash plus 102 for a dir.
INSTANTIATE_TEST_SUITE_P(
    Rules, SoundnessRule,
    ::testing::Values(
        Unsound{"Count", Sound(), 6, "the table declares 6 records but holds 5"},
        Unsound{"EmptyName", With(2, {"", "", 0}), -1,
                "record 3 (name \"\", dir \"\", flags 0x00): name must have 1 to 100 characters"},
        Unsound{"LongName", With(2, {std::string(101, 'n'), "", 0}), -1,
                "record 3 (name \"" + std::string(101, 'n') +
                    "\", dir \"\", flags 0x00): name must have 1 to 100 characters"},
        Unsound{"Separator", With(2, {"a\\b", "", 0}), -1,
                "record 3 (name \"a\\b\", dir \"\", flags 0x00): name holds a separator"},
        Unsound{"LongDir", With(2, {"x", "/" + std::string(102, 'd'), 0}), -1,
                "record 3 (name \"x\", dir \"/" + std::string(102, 'd') +
                    "\", flags 0x00): dir must have at most 102 characters"},
        Unsound{"NoLeadingSlash", With(2, {"x", "Docs", 0}), -1,
                "record 3 (name \"x\", dir \"Docs\", flags 0x00): dir must be empty or start with "
                "\"/\""},
        Unsound{"TrailingSlash", With(2, {"x", "/Docs/", 0}), -1,
                "record 3 (name \"x\", dir \"/Docs/\", flags 0x00): dir ends with \"/\""},
        Unsound{"Backslash", With(2, {"x", "/Docs\\A", 0}), -1,
                "record 3 (name \"x\", dir \"/Docs\\A\", flags 0x00): dir holds \"\\\""},
        Unsound{"Undeclared", With(2, {"x", "/Nowhere", 0}), -1,
                "record 3 (name \"x\", dir \"/Nowhere\", flags 0x00): dir is not declared by an "
                "earlier directory record"},
        Unsound{"NotContiguous", With(3, {"b.txt", "/Docs", 0}), -1,
                "record 4 (name \"b.txt\", dir \"/Docs\", flags 0x00): the subtree of \"/Docs\" "
                "is not contiguous"},
        Unsound{"OutOfOrder", With(5, {"Apple.txt", "", 0}), -1,
                "record 6 (name \"Apple.txt\", dir \"\", flags 0x00): out of order after "
                "\"UnInstall.exe\" in the same folder"},
        Unsound{"CaseTwins", With(4, {"README.TXT", "", 0}), -1,
                "record 5 (name \"README.TXT\", dir \"\", flags 0x00): the same name as "
                "\"Readme.txt\" in the same folder but for letter case"},
        Unsound{"UndefinedBit", With(2, {"Pa.txt", "", 0x80}), -1,
                "record 3 (name \"Pa.txt\", dir \"\", flags 0x80): flags use an undefined bit"},
        Unsound{"DirectoryAsFont", With(2, {"Pa", "", 0x09}), -1,
                "record 3 (name \"Pa\", dir \"\", flags 0x09): a directory record carries "
                "ENTRY_SYSTEM, ENTRY_FONT or ENTRY_DLL"},
        Unsound{"NoShortcutTarget",
                Table{{"Docs", "", 0x08}, {"PageGlow.exe", "", 0}, {"UnInstall.exe", "", 0}}, -1,
                "the root holds no file \"Readme.txt\" for its shortcut"}),
    [](const auto& p) { return std::string(p.param.label); });

TEST_P(TreeWalk, TheGeneratorRefusesAnUnsoundTreeAndNamesTheRecord) {
    Shortcuts(tree());
    MakeHostDirs(tree() + "/Docs");
    WriteHostFile(tree() + "/Docs/" + std::string(101, 'L') + ".txt", "too long a name");
    const std::string out = tmp() + "/manifest.cpp";
    // Single quotes keep paths with spaces whole, and stderr goes to a file so the message can be
    // read afterwards.
    const std::string command = pg::test::ThisBuildDir() + "/tools/manifest_gen/manifest_gen '" +
                                tree() + "' '" + out + "' 2>'" + tmp() + "/err'";
    // A generator that could not be started would also give a non-zero status, so the text in the
    // error file is what proves the refusal.
    EXPECT_NE(std::system(command.c_str()), 0);
    EXPECT_FALSE(pg::test::HostExists(out));
    const std::string err = pg::test::ReadHostFile(tmp() + "/err");
    // The name has 101 + 4 = 105 characters. It is record 2 because "Docs" sorts before the
    // shortcut files and its contents come right after it.
    EXPECT_NE(err.find("record 2 (name \"" + std::string(101, 'L') +
                       ".txt\", dir \"/Docs\", flags 0x00): name must have 1 to 100 characters"),
              std::string::npos)
        << err;

    // The same tree without the offending file is accepted and written.
    std::filesystem::remove(tree() + "/Docs/" + std::string(101, 'L') + ".txt");
    EXPECT_EQ(std::system(command.c_str()), 0);
    // The four records are the now empty "Docs" and the three shortcut files.
    EXPECT_NE(pg::test::ReadHostFile(out).find("g_manifestCount = 4;"), std::string::npos);
}

PG_ON_BOTH_STACKS(TreeWalk);

}  // namespace
}  // namespace pg::manifest
