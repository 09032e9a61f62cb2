// The table generated from the sample medium: its counts, its root, its longest values and the
// soundness rules, as compiled into the installer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/globals.h"
#include "engine/manifest.h"
#include "tools/manifest_gen/flag_rules.h"
#include "tools/manifest_gen/soundness.h"

namespace pg::manifest {
namespace {

// Rebuilds the generator's Table from the compiled-in g_manifest array, so that CheckTable and
// FlagsFor can be run on the data the installer itself uses. Compiled() copies g_manifestCount
// records in stored order, and the tests count, filter or search that copy. The zero-fill check
// reads the raw array instead, because bytes after a terminator do not survive the copy. The
// expected numbers belong to this one sample, so adding or removing a sample file means changing
// them here too.
Table Compiled() {
    Table t;
    for (std::int32_t i = 0; i < g_manifestCount; ++i)
        t.push_back({g_manifest[i].name, g_manifest[i].dir, g_manifest[i].flags});
    return t;
}

TEST(SampleManifest, HasTheCountsOfEachFlagCombination) {
    EXPECT_EQ(g_manifestCount, 3746);
    EXPECT_EQ(g_progressTotal, 3746);  // set during static initialisation
    std::map<std::uint32_t, int> byFlags;
    int directories = 0;
    for (const Record& r : Compiled()) {
        ++byFlags[r.flags];
        directories += (r.flags & ENTRY_DIRECTORY) != 0;
    }
    // The counts add up to 3746. Directories are the keys with bit 0x08, 20 + 4 + 63 = 87, which
    // leaves 3659 files. Comparing whole maps also catches a flag combination that is not listed.
    const std::map<std::uint32_t, int> expected = {{0x00, 384},  {0x01, 9}, {0x08, 20},
                                                   {0x10, 1},    {0x16, 7}, {0x28, 4},
                                                   {0x40, 3258}, {0x48, 63}};
    EXPECT_EQ(byFlags, expected);
    EXPECT_EQ(directories, 87);
    EXPECT_EQ(g_manifestCount - directories, 3659);
}

TEST(SampleManifest, IsSoundAndFollowsTheFlagRules) {
    Table t = Compiled();
    auto problem = CheckTable(t, g_manifestCount);
    EXPECT_FALSE(problem) << *problem;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const bool dir = (t[i].flags & ENTRY_DIRECTORY) != 0;
        // The flags are worked out again from folder, name and kind, so a stored value that
        // departs from the rules fails with its record described.
        EXPECT_EQ(t[i].flags, FlagsFor(t[i].dir, t[i].name, dir)) << Describe(t, i);
        if (t[i].flags & ENTRY_DLL) {
            EXPECT_EQ(t[i].flags & (ENTRY_SYSTEM | ENTRY_NOJOURNAL),
                      ENTRY_SYSTEM | ENTRY_NOJOURNAL);
        }
    }
    // Every field is zero-filled after its terminator.
    for (std::int32_t i = 0; i < g_manifestCount; ++i) {
        const ManifestEntry& e = g_manifest[i];
        // Both loops start at the terminator and run to the end of the array; ASSERT stops at the
        // first stray byte instead of reporting them one by one.
        for (std::size_t k = std::strlen(e.name); k < sizeof e.name; ++k) ASSERT_EQ(e.name[k], 0);
        for (std::size_t k = std::strlen(e.dir); k < sizeof e.dir; ++k) ASSERT_EQ(e.dir[k], 0);
    }
}

TEST(SampleManifest, TheRootIsInTheOrderOfTheProduct) {
    std::vector<std::string> root;
    for (const Record& r : Compiled()) {
        // Filtering a pre-order table keeps the root's own order. The slash is added here, so an
        // entry of the wrong kind fails too.
        if (r.dir.empty()) root.push_back(r.name + ((r.flags & ENTRY_DIRECTORY) ? "/" : ""));
    }
    const std::vector<std::string> expected = {
        "Backgrounds/",  "Buttons/",     "Export/",        "folder.gif",  "folderup.gif",
        "Fonts/",        "History.txt",  "MoreTemplates/", "MyDocs/",     "PageGlow.exe",
        "pgbanner.gif",  "pgsplash.gif", "prompts/",       "Readme.txt",  "Register.hlp",
        "Setup.hlp",     "System/",      "Templates/",     "Textures/",   "textureshelp.gif",
        "UnInstall.exe", "WebHelp.exe",  "WebLogo.gif",    "WebView.exe", "WebView.hlp",
        "workfile.gif",  "wwwlogo.gif"};
    EXPECT_EQ(root, expected);
}

// Files directly in each folder, and the folders directly in it.
TEST(SampleManifest, TheFoldersHoldWhatTheProductShips) {
    std::map<std::string, int> files, subfolders, filesBelow;
    int depth = 0;
    for (const Record& r : Compiled()) {
        if (r.flags & ENTRY_DIRECTORY) {
            ++subfolders[r.dir];
            std::string path = r.dir + "/" + r.name;
            // Depth is the number of slashes: "/MoreTemplates" gives 1, and a folder four levels
            // below it gives 5.
            if (path.rfind("/MoreTemplates", 0) == 0)
                depth = std::max<int>(depth,
                                      static_cast<int>(std::count(path.begin(), path.end(), '/')));
        } else {
            ++files[r.dir];
            // Adds the file to its folder and to the folders above: "/System/SSR Dlls", then
            // "/System", then "", which ends the loop. This relies on a non-empty dir starting
            // with "/"; without one, rfind finds nothing and d would stop shrinking.
            for (std::string d = r.dir; !d.empty(); d = d.substr(0, d.rfind('/'))) ++filesBelow[d];
        }
    }
    EXPECT_EQ(files["/Backgrounds"], 26);
    EXPECT_EQ(files["/Buttons"], 36);
    // An absent key also reads as 0, so this shows emptiness; that the folder exists is shown by
    // the root list.
    EXPECT_EQ(files["/Export"] + subfolders["/Export"], 0);
    EXPECT_EQ(files["/Fonts"], 9);
    EXPECT_EQ(subfolders["/MyDocs"], 7);
    EXPECT_EQ(files["/prompts"], 11);
    EXPECT_EQ(subfolders["/Templates"], 6);
    EXPECT_EQ(filesBelow["/Templates"], 247);
    EXPECT_EQ(files["/Textures"], 43);
    EXPECT_EQ(files["/System"], 1);
    EXPECT_EQ(files["/System/SR Dlls"], 0);
    EXPECT_EQ(files["/System/SSR Dlls"], 7);
    EXPECT_EQ(filesBelow["/MoreTemplates"], 3258);
    EXPECT_EQ(depth, 5);
    int emptyMyDocs = 0;
    for (const Record& r : Compiled()) {
        if (r.dir == "/MyDocs" && filesBelow["/MyDocs/" + r.name] == 0) ++emptyMyDocs;
    }
    EXPECT_EQ(emptyMyDocs, 6);
}

TEST(SampleManifest, LongestValuesAndSpecialCharacters) {
    std::size_t name = 0, dir = 0, joined = 0;
    std::set<char> special;
    for (const Record& r : Compiled()) {
        name = std::max(name, r.name.size());
        dir = std::max(dir, r.dir.size());
        // The longest dir and the longest name are in different records: together they would give
        // 57 + 1 + 26 = 84, not 77.
        joined = std::max(joined, r.dir.size() + 1 + r.name.size());
        for (char c : r.name) {
            if (c == ' ' || c == '!' || c == '&') special.insert(c);
        }
    }
    EXPECT_EQ(name, 26u);
    EXPECT_EQ(dir, 57u);
    EXPECT_EQ(joined, 77u);  // dir, "/", name
    EXPECT_EQ(special, (std::set<char>{' ', '!', '&'}));
}

TEST(SampleManifest, HoldsTheRecordsOfTheWorkedExample) {
    std::set<std::string> all;
    for (const Record& r : Compiled())
        all.insert(r.name + "|" + r.dir + "|" + std::to_string(r.flags));
    // The last part is the flags in decimal, so 16 here is 0x10.
    for (const char* rec : {"Backgrounds||8", "Bark.jpg|/Backgrounds|0", "folder.gif||0",
                            "Balth___.ttf|/Fonts|1", "msvcrt40.dll|/System|16"}) {
        EXPECT_TRUE(all.count(rec)) << rec;
    }
}

}  // namespace
}  // namespace pg::manifest
