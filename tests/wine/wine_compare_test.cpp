// The real setup.exe under Wine against the stand-in's setup, on the same script: what each
// run leaves is compared after the names the two machines give differently are made the same
// (the system folder, the Windows folder, the Start-menu roots, the hive files' form). Each
// comparison runs on every machine of kWineSystems: 32-bit Wine reporting Windows 95, 98 and
// NT 4 against the stand-in at the same version, and 64-bit Wine, a current 64-bit Windows
// running the 32-bit setup.exe, against the stand-in as Windows 2000.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/manifest.h"
#include "tests/e2e/e2e_fixture.h"
#include "tests/wine/wine_machine.h"

namespace fs = std::filesystem;

namespace pg::wine {
namespace {

using pg::e2e::Event;
using Script = std::vector<std::string>;

constexpr const char* kTarget = pg::e2e::kDefaultTarget;
constexpr const char* kWineTarget = "/prefix/drive_c/Program Files/Pelm/Pageglow";
constexpr const char* kStandInGroup = "C:\\WINDOWS\\All Users\\Start Menu\\Programs\\Pelm PageGlow";
constexpr const char* kStandInGroup9x = "C:\\WINDOWS\\Start Menu\\Programs\\Pelm PageGlow";

// Values the two platforms knowingly store otherwise: the value, the machines, why.
struct ValueDifference {
    const char* value;
    const char* machines;
    const char* reason;
};
const ValueDifference kValueDifferences[] = {
    {"HKEY_CURRENT_USER\\Software\\Pelm\\Pageglow\\Startup InstallDir", "Windows 95 and 98",
     "The value is written as 300 bytes, the folder and the zeros after it. The stand-in keeps "
     "the 300 bytes on every version; Wine, playing Windows 95 or 98, keeps a text value only up "
     "to its first zero (31 bytes for the default folder). The system reads the value back as a "
     "text, so both give the same folder."},
    {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows[ NT]\\CurrentVersion\\Fonts <full name> "
     "(TrueType)",
     "32-bit Wine playing Windows 95, 98 and NT 4 (seen here; not at its own version)",
     "Wine names the host's own copies of the same fonts (Debian's Liberation fonts, which the "
     "sample's are) in the Fonts key itself, as \\??\\unix\\... paths. The install never "
     "overwrites a value that is there, so on such a machine the value stays Wine's; where Wine "
     "has none, it is the file's name, as on the stand-in."},
};

// Events that the two platforms knowingly record otherwise: Wine's line, the stand-in's, why.
struct EventDifference {
    const char* wine;
    const char* standIn;
    const char* reason;
};
constexpr const char* kQuitEndsTheLoop =
    "A page whose modal loop ends because the program quits returns what the platform's dialog "
    "loop makes of it: Wine the id of the page's last command, the stand-in 0. The system only "
    "tells -1 (no page) from any other result.";
const EventDifference kEventDifferences[] = {
    {"end 107 1007", "end 107 0", kQuitEndsTheLoop},
    {"end 109 1014", "end 109 0", kQuitEndsTheLoop},
};

std::string Line(const Event& event) {
    std::string line = event.kind;
    for (const auto& field : event.fields) line += " " + field;
    return line;
}

// The events in order without the texts, as lines, Wine's names and known differences mapped
// to the stand-in's.
std::vector<std::string> Happenings(const std::vector<Event>& events, bool onWine) {
    std::vector<std::string> lines;
    for (const Event& event : events) {
        if (event.kind == "text") continue;
        std::string line = onWine ? Normalised(Line(event)) : Line(event);
        for (const auto& row : kEventDifferences) {
            if (onWine && line == row.wine) line = row.standIn;
        }
        lines.push_back(line);
    }
    return lines;
}

// The texts each control was given, in order. Between controls the order is not compared:
// a page refreshes its own fields as it is activated, which the two platforms do at
// different moments around a message box.
std::map<std::string, std::vector<std::string>> TextsByControl(const std::vector<Event>& events,
                                                               bool onWine) {
    std::map<std::string, std::vector<std::string>> texts;
    for (const Event& event : events) {
        if (event.kind != "text" || event.fields.size() != 3) continue;
        texts[event.fields[0] + " " + event.fields[1]].push_back(
            onWine ? Normalised(event.fields[2]) : event.fields[2]);
    }
    return texts;
}

std::vector<std::string> UninstallLines(const std::string& file, bool onWine) {
    std::vector<std::string> lines;
    const std::string text = pg::test::ReadHostFile(file);
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        lines.push_back(onWine ? Normalised(line) : line);
        at = end + 2;
    }
    return lines;
}

std::vector<std::string> LowerNames(const std::string& hostDir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(hostDir, ec)) {
        std::string name = entry.path().filename().string();
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        names.push_back(name);
    }
    return names;
}

std::string LowerName(const std::string& machinePath) {
    std::string name = machinePath.substr(machinePath.rfind('\\') + 1);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

// The values the nine sample fonts get in the Fonts key: the full names of their name tables.
constexpr const char* kFontValueNames[] = {
    "Liberation Serif (TrueType)",        "Liberation Serif Bold (TrueType)",
    "Liberation Serif Italic (TrueType)", "Liberation Serif Bold Italic (TrueType)",
    "Liberation Sans (TrueType)",         "Liberation Sans Bold (TrueType)",
    "Liberation Sans Italic (TrueType)",  "Liberation Sans Bold Italic (TrueType)",
    "Liberation Mono (TrueType)",
};

class WineCompare : public WineTest, public ::testing::WithParamInterface<WineSystem> {
  protected:
    WineRun Wine(const Script& script) {
        WineRun run = RunOnWine(wine_, script, GetParam());
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return run;
    }
    pg::e2e::SetupResult StandIn(const Script& script) {
        pg::e2e::SetupResult result = RunSetup(script, pg::e2e::View::None, GetParam().standIn);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        return result;
    }
    std::string StandInGroup() { return host(GetParam().nineX ? kStandInGroup9x : kStandInGroup); }
    std::string WineGroup() { return ProgramGroupOnDisk(wine_ + "/prefix", GetParam()); }

    void ExpectSameTranscript(const std::vector<Event>& standIn, const std::vector<Event>& wine) {
        EXPECT_EQ(Happenings(wine, true), Happenings(standIn, false));
        const auto wineTexts = TextsByControl(wine, true);
        const auto standInTexts = TextsByControl(standIn, false);
        EXPECT_EQ(wineTexts.size(), standInTexts.size());
        for (const auto& [control, texts] : standInTexts) {
            auto it = wineTexts.find(control);
            ASSERT_NE(it, wineTexts.end()) << "no texts for " << control << " on Wine";
            EXPECT_EQ(it->second, texts) << control;
        }
    }

    // The tree, PG.UNI, the system folder's DLLs and their registrations, the fonts, the
    // program group and InstallDir.
    void ExpectSameInstall() {
        const std::string standInTree = host(kTarget);
        const std::string wineTree = wine_ + kWineTarget;
        const auto entries = pg::e2e::ListTree(standInTree);
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(pg::e2e::ListTree(wineTree), entries);
        for (const std::string& entry : entries) {
            const fs::path a = standInTree + "/" + entry, b = wineTree + "/" + entry;
            // The product's programs are each platform's own; PG.UNI names each machine's folders.
            if (fs::is_directory(a) || a.extension() == ".exe" || entry == "PG.UNI") continue;
            std::error_code ec;
            EXPECT_EQ(fs::file_size(b, ec), fs::file_size(a)) << entry;
        }
        EXPECT_EQ(UninstallLines(wineTree + "/PG.UNI", true),
                  UninstallLines(standInTree + "/PG.UNI", false));

        const auto wineSystem =
            LowerNames(wine_ + "/prefix/drive_c/" + SystemFolderOnDisk(GetParam()));
        for (const auto& placement : pg::e2e::SystemPlacements()) {
            if (!placement.dll) continue;
            EXPECT_NE(
                std::find(wineSystem.begin(), wineSystem.end(), LowerName(placement.machinePath)),
                wineSystem.end())
                << placement.machinePath;
        }
        const auto standInServers = KeysEndingIn(root() + "/system.reg", "\\InprocServer32");
        ASSERT_FALSE(standInServers.empty());
        std::vector<KeyDefault> wineServers;
        for (const auto& key : KeysEndingIn(wine_ + "/prefix/system.reg", "\\InprocServer32")) {
            for (const auto& ours : standInServers) {
                if (key.value == ours.value) wineServers.push_back(key);
            }
        }
        EXPECT_EQ(wineServers, standInServers);

        const auto wineFonts = LowerNames(wine_ + "/prefix/drive_c/windows/Fonts");
        for (const auto& font : pg::e2e::FontPlacements()) {
            EXPECT_NE(std::find(wineFonts.begin(), wineFonts.end(), LowerName(font.machinePath)),
                      wineFonts.end())
                << font.machinePath;
        }
        // Each font named in the Fonts key by its full name, its data the file's name.
        // A 32-bit program on 64-bit Wine may find the key below Wow6432Node.
        const std::string fontsKey = std::string("Software\\Microsoft\\") +
                                     (GetParam().nineX ? "Windows" : "Windows NT") +
                                     "\\CurrentVersion\\Fonts";
        for (const char* name : kFontValueNames) {
            const auto standInValue = RegistryValue(root() + "/system.reg", fontsKey, name);
            ASSERT_TRUE(standInValue.has_value()) << name;
            auto wineValue = RegistryValue(wine_ + "/prefix/system.reg", fontsKey, name);
            if (!wineValue) {
                wineValue = RegistryValue(wine_ + "/prefix/system.reg",
                                          "Software\\Wow6432Node" + fontsKey.substr(8), name);
            }
            ASSERT_TRUE(wineValue.has_value()) << name;
            // Wine's own name of the host's copy stays (kValueDifferences[1]).
            if (wineValue->rfind("\\??\\unix\\", 0) != 0) {
                EXPECT_EQ(wineValue, standInValue) << name;
            }
        }
        const auto group = pg::e2e::ListTree(StandInGroup());
        EXPECT_FALSE(group.empty());
        EXPECT_EQ(pg::e2e::ListTree(WineGroup()), group);

        const std::string startup = "Software\\Pelm\\Pageglow\\Startup";
        const auto saved = RegistryValue(root() + "/user.reg", startup, "InstallDir");
        ASSERT_TRUE(saved.has_value());
        EXPECT_EQ(saved->size(), 300u);
        const auto wineSaved = RegistryValue(wine_ + "/prefix/user.reg", startup, "InstallDir");
        if (GetParam().nineX) {
            EXPECT_EQ(wineSaved, saved->substr(0, saved->find('\0') + 1))
                << kValueDifferences[0].reason;
        } else {
            EXPECT_EQ(wineSaved, saved);
        }
    }
};

Script CompleteInstall(bool asksToCreate) {
    Script steps = {"expect-page 101", "click 1001",      "expect-page 106",
                    "click 1001",      "expect-page 107", "click 1007"};
    if (asksToCreate) steps.push_back("answer Yes");
    steps.push_back("expect-page 108");
    // Through the run in short waits: under Wine a whole run takes many seconds.
    for (const std::string& step : pg::e2e::WaitThroughRun()) steps.push_back(step);
    steps.insert(steps.end(), {"expect-page 109", "click 1014"});
    return steps;
}

TEST_P(WineCompare, ACompleteInstallLeavesWhatTheStandInLeaves) {
    const auto standIn = StandIn(CompleteInstall(true));
    const auto wine = Wine(CompleteInstall(true));
    ExpectSameTranscript(standIn.events, wine.events);
    ExpectSameInstall();
}

TEST_P(WineCompare, ASecondInstallAppendsWhatTheStandInAppends) {
    StandIn(CompleteInstall(true));
    Wine(CompleteInstall(true));
    const auto standIn = StandIn(CompleteInstall(false));
    const auto wine = Wine(CompleteInstall(false));
    ExpectSameTranscript(standIn.events, wine.events);
    ExpectSameInstall();
}

// The uninstall file planted as a second name (a hard link) of a file outside the machine, one
// the Wine user may write: both builds refuse it by its open handle, warn, and complete, and the
// outside file keeps every byte. On the current Windows alone: the machine of every run that
// names none (MakeWinePrefix's).
class WineCompareCurrent : public WineCompare {};

TEST_P(WineCompareCurrent, AnUninstallFileWithASecondNameIsRefusedOnBoth) {
    ASSERT_EQ(MakeWinePrefix(wine_), 0);
    const std::string content = "<UnInstall Infomation>\r\n1 C:\\elsewhere\\kept.txt\r\n";
    const std::string standInOutside = tmp() + "/outside-standin";
    const std::string wineOutside = wine_ + "/outside-wine";
    const std::pair<std::string, std::string> plants[] = {{host(kTarget), standInOutside},
                                                          {wine_ + kWineTarget, wineOutside}};
    const passwd* wineUser = geteuid() == 0 ? getpwnam("pgci") : nullptr;
    for (const auto& [folder, outside] : plants) {
        fs::create_directories(folder);
        pg::test::WriteHostFile(outside, content);
        fs::create_hard_link(outside, folder + "/PG.UNI");
        if (wineUser && folder.rfind(wine_, 0) == 0) {
            for (fs::path at = folder; at.string().size() > wine_.size(); at = at.parent_path())
                chown(at.c_str(), wineUser->pw_uid, wineUser->pw_gid);
            chown(outside.c_str(), wineUser->pw_uid, wineUser->pw_gid);
        }
    }
    Script steps = CompleteInstall(false);
    steps.insert(steps.end() - 2, "answer OK");  // the warning, before Install complete
    const auto standIn = StandIn(steps);
    const auto wine = Wine(steps);
    ExpectSameTranscript(standIn.events, wine.events);
    const Event warning{"box",
                        {"Warning",
                         "Couldn't create uninstall file, you will have to uninstall program by "
                         "hand.",
                         "OK"}};
    EXPECT_TRUE(pg::e2e::Contains(standIn.events, warning)) << pg::e2e::Describe(standIn.events);
    for (const auto& [folder, outside] : plants) {
        EXPECT_EQ(pg::test::ReadHostFile(outside), content) << outside;
        EXPECT_EQ(fs::hard_link_count(outside), 2u) << outside;
        EXPECT_TRUE(fs::exists(folder + "/PageGlow.exe")) << folder;
    }
}

INSTANTIATE_TEST_SUITE_P(Machines, WineCompareCurrent, ::testing::Values(kCurrentWindows),
                         MachineName);

// Where the request lands is a matter of timing, so the outcome's rules are compared: only
// what the user had remains (the empty target folder made on confirming, and the fonts, which
// are never journaled), no program group, no saved folder.
TEST_P(WineCompare, QuitInstallLeavesOnlyTheUsersFilesOnBoth) {
    int stopAt = 0;
    for (int i = 0; i < g_manifestCount && stopAt == 0; ++i)
        if (std::string(g_manifest[i].dir) == "/MoreTemplates" && i > 300) stopAt = i;
    ASSERT_GT(stopAt, 0);
    const Script quit = {"expect-page 101",
                         "click 1001",
                         "expect-page 106",
                         "click 1001",
                         "expect-page 107",
                         "click 1007",
                         "answer Yes",
                         "expect-page 108",
                         std::string("wait-text 1012 ") + g_manifest[stopAt].name,
                         "click 1001",
                         "click 1001",
                         "wait-text 1010 Undoing changes"};
    const auto standIn = StandIn(quit);
    const auto wine = Wine(quit);
    for (const auto* events : {&standIn.events, &wine.events}) {
        EXPECT_EQ(pg::e2e::Opened(*events), (std::vector<std::string>{"101", "106", "107", "108"}))
            << pg::e2e::Describe(*events);
        EXPECT_TRUE(pg::e2e::Contains(*events, {"end", {"108", "0"}}))
            << pg::e2e::Describe(*events);
    }
    EXPECT_EQ(pg::e2e::ListTree(host(kTarget)), std::vector<std::string>{});
    EXPECT_EQ(pg::e2e::ListTree(wine_ + kWineTarget), std::vector<std::string>{});
    EXPECT_TRUE(fs::is_directory(wine_ + kWineTarget));
    EXPECT_FALSE(fs::exists(StandInGroup()));
    EXPECT_FALSE(fs::exists(WineGroup()));
    const std::string startup = "Software\\Pelm\\Pageglow\\Startup";
    EXPECT_FALSE(RegistryValue(root() + "/user.reg", startup, "InstallDir").has_value());
    EXPECT_FALSE(RegistryValue(wine_ + "/prefix/user.reg", startup, "InstallDir").has_value());
    const auto wineSystem = LowerNames(wine_ + "/prefix/drive_c/" + SystemFolderOnDisk(GetParam()));
    for (const auto& placement : pg::e2e::SystemPlacements()) {
        if (!placement.dll) continue;
        EXPECT_EQ(std::find(wineSystem.begin(), wineSystem.end(), LowerName(placement.machinePath)),
                  wineSystem.end())
            << placement.machinePath << " was left behind";
    }
}

// The machine's MSVCRT40.DLL moved from the system folders (both, on a 64-bit prefix) to the
// Windows folder, still on the search path: the install puts none of its own in front of it.
TEST_P(WineCompare, TheMachinesRunTimeElsewhereOnThePathIsNotShadowed) {
    ASSERT_EQ(MakeWinePrefix(wine_, GetParam().win32), 0);
    const std::string windows = wine_ + "/prefix/drive_c/windows";
    std::vector<std::string> systemFolders;
    for (const char* folder : {"system32", "syswow64"}) {
        const std::string system = windows + "/" + folder;
        if (!fs::is_directory(system)) continue;
        systemFolders.push_back(system);
        for (const auto& entry : fs::directory_iterator(system)) {
            if (LowerName("\\" + entry.path().filename().string()) != "msvcrt40.dll") continue;
            fs::rename(entry.path(), windows + "/" + folder + "-msvcrt40.dll");
        }
    }
    fs::copy_file(windows + "/" +
                      (fs::exists(windows + "/syswow64-msvcrt40.dll") ? "syswow64-msvcrt40.dll"
                                                                      : "system32-msvcrt40.dll"),
                  windows + "/msvcrt40.dll");

    const WineRun run = Wine(CompleteInstall(true));
    EXPECT_TRUE(pg::e2e::Contains(run.events, {"end", {"108", "1"}}))
        << pg::e2e::Describe(run.events);
    for (const std::string& system : systemFolders) {
        const auto names = LowerNames(system);
        EXPECT_EQ(std::find(names.begin(), names.end(), "msvcrt40.dll"), names.end()) << system;
    }
    EXPECT_TRUE(fs::exists(windows + "/msvcrt40.dll"));
    const std::string uni = pg::test::ReadHostFile(wine_ + kWineTarget + "/PG.UNI");
    EXPECT_EQ(uni.find("msvcrt40"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Machines, WineCompare, ::testing::ValuesIn(kWineSystems), MachineName);

// 32-bit Wine can be made to report Windows 3.1 (Win32s) and Windows NT 3.51, which the
// installer refuses with one box and no page.
class WineRefused : public WineCompare {};

const WineSystem kRefusedSystems[] = {
    {"Windows31", true, "win31", "win32s", false},
    {"WindowsNT351", true, "nt351", "nt351", false},
};

TEST_P(WineRefused, ShowsTheSameBoxAndNoPage) {
    const auto standIn = StandIn({"answer OK"});
    const auto wine = Wine({"answer OK"});
    ASSERT_EQ(pg::e2e::OfKind(standIn.events, "box").size(), 1u);
    EXPECT_TRUE(pg::e2e::Opened(wine.events).empty()) << pg::e2e::Describe(wine.events);
    ExpectSameTranscript(standIn.events, wine.events);
    EXPECT_FALSE(fs::exists(wine_ + kWineTarget));
}

INSTANTIATE_TEST_SUITE_P(Machines, WineRefused, ::testing::ValuesIn(kRefusedSystems), MachineName);

}  // namespace
}  // namespace pg::wine
