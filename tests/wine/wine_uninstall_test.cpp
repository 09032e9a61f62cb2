// The product's Windows uninstaller under Wine: after a complete install by the real setup.exe,
// the installed UnInstall.exe, walked by the scripted user, leaves the machine as it was less
// the residue it leaves by design; it removes PG.UNI, the program group, the saved folder and
// itself, and the temporary copy it ran from is gone too.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/manifest.h"
#include "journal/uninstall_reader.h"
#include "tests/e2e/e2e_fixture.h"
#include "tests/support/tree_bytes.h"
#include "tests/wine/wine_machine.h"

namespace fs = std::filesystem;

namespace pg::wine {
namespace {

using pg::e2e::Event;
using Script = std::vector<std::string>;

constexpr const char* kUninstaller = "C:\\Program Files\\Pelm\\Pageglow\\UnInstall.exe";
constexpr const char* kCaption = "Pelm PageGlow Uninstall";
constexpr const char* kRemoved = "Pelm PageGlow has been removed from your computer.";

Script CompleteInstall() {
    Script steps = {"expect-page 101", "click 1001", "expect-page 106", "click 1001",
                    "expect-page 107", "click 1007", "answer Yes",      "expect-page 108"};
    for (const std::string& step : pg::e2e::WaitThroughRun()) steps.push_back(step);
    steps.insert(steps.end(), {"expect-page 109", "click 1014"});
    return steps;
}

// Remove, then through the removal a tenth at a time (under Wine it takes many seconds): the
// status line shows the entry at each hundredth, the entries being undone newest block first.
Script Removal(const std::string& uninstallFile) {
    Script steps = {"expect-page 201", "click 2002", "expect-page 202"};
    UninstallFileText text;
    if (ParseUninstallText(pg::test::ReadHostFile(uninstallFile), &text).status ==
        UninstallRead::Read) {
        std::vector<std::string> paths;
        for (auto block = text.blocks.rbegin(); block != text.blocks.rend(); ++block)
            for (const auto& entry : block->entries) paths.push_back(entry.path);
        const std::size_t total = paths.size();
        for (std::size_t tenth = 1; tenth < 10; ++tenth) {
            const std::size_t done = (total * tenth * 10 + 99) / 100;
            if (done > 0 && done < total)
                steps.push_back("wait-text 1012 " +
                                paths[done].substr(paths[done].find_last_of('\\') + 1));
        }
    }
    steps.push_back("answer OK");
    return steps;
}

// What stays by design, below drive C: the fonts, the DLLs and the runtime in the system
// folder (their registrations stay in the hives, which are not compared here), the parent of
// the target made on confirming it, and the user folders where Wine keeps its own state.
bool IsResidue(const std::string& path, const WineSystem& system) {
    const std::string systemFolder = "/" + SystemFolderOnDisk(system) + "/";
    for (const std::string& prefix :
         {std::string("/windows/Fonts/"), systemFolder, std::string("/users/")})
        if (path.rfind(prefix, 0) == 0) return true;
    return path == "/Program Files/Pelm" || path == "/users";
}

// On each machine of kWineSystems.
class WineUninstall : public WineTest, public ::testing::WithParamInterface<WineSystem> {};

TEST_P(WineUninstall, TheInstalledUninstallerLeavesTheMachineAsBeforeLessTheResidue) {
    const WineRun install = RunOnWine(wine_, CompleteInstall(), GetParam());
    ASSERT_EQ(install.exitCode, 0) << install.output;
    const std::string driveC = wine_ + "/prefix/drive_c";
    const std::string target = driveC + "/Program Files/Pelm/Pageglow";
    const std::string group = ProgramGroupOnDisk(wine_ + "/prefix", GetParam());
    const std::string startup = "Software\\Pelm\\Pageglow\\Startup";
    ASSERT_TRUE(fs::exists(target + "/UnInstall.exe"));
    ASSERT_TRUE(fs::exists(group + "/PageGlow UnInstall.lnk"));
    ASSERT_TRUE(RegistryValue(wine_ + "/prefix/user.reg", startup, "InstallDir").has_value());

    const WineRun removal = RunOnWine(wine_, Removal(target + "/PG.UNI"), GetParam(), kUninstaller);
    EXPECT_EQ(removal.exitCode, 0) << removal.output;
    EXPECT_TRUE(pg::e2e::Contains(removal.events, {"open", {"201", kCaption}}))
        << pg::e2e::Describe(removal.events);
    EXPECT_TRUE(pg::e2e::Contains(removal.events, {"box", {kCaption, kRemoved, "OK"}}))
        << pg::e2e::Describe(removal.events);
    EXPECT_FALSE(pg::e2e::TextsOf(removal.events, 202, 1012).empty());

    // PG.UNI, the uninstaller and the folder are gone, the group and the saved folder too.
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(fs::exists(group));
    EXPECT_FALSE(RegistryValue(wine_ + "/prefix/user.reg", startup, "InstallDir").has_value());
    // The temporary copy it ran from removed itself.
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(driveC + "/users", ec)) {
        const std::string name = entry.path().filename().string();
        EXPECT_FALSE(name.rfind("PGU", 0) == 0 && entry.path().extension() == ".tmp")
            << "left: " << entry.path();
    }
    // Drive C is as the prefix was made, less the residue.
    const std::string made = TemplatePrefix(GetParam().win32);
    const auto before = pg::test::ReadTreeBytes(made + "/drive_c");
    ASSERT_FALSE(before.empty()) << made;
    std::vector<std::string> changed;
    for (const auto& path : pg::test::ChangedPaths(before, pg::test::ReadTreeBytes(driveC)))
        if (!IsResidue(path, GetParam())) changed.push_back(path);
    EXPECT_EQ(changed, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Machines, WineUninstall, ::testing::ValuesIn(kWineSystems), MachineName);

}  // namespace
}  // namespace pg::wine
