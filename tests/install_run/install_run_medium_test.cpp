// A whole install of the sample medium into a fresh machine, from a drive of its own, as
// from a CD-ROM: every record where its flags say, the texts of each kind of record, the DLLs
// registered, and the paths of what was created exactly as the run built them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/globals.h"
#include "engine/manifest.h"
#include "platform/testing.h"
#include "platform/win32.h"
#include "tests/install_run/build_dir.h"
#include "tests/install_run/run_harness.h"
#include "tests/support/machine_fixture.h"

namespace pg::test {
namespace {

const std::string kTarget = "C:\\Program Files\\Pelm\\Pageglow";

class SampleInstall : public pg::test::OnBothStacksOf<MachineTest> {};

TEST_P(SampleInstall, PlacesTheWholeMediumWhereItsFlagsSay) {
    // D: is a drive whose medium folder is the built medium. The drive link is the way out of
    // the machine; a link inside the drive that led out would not be followed.
    std::filesystem::create_directory_symlink(ThisBuildDir(), root() + "/dosdevices/d:");
    g_progressPos.store(0);
    g_cancelRequested.store(0);
    std::snprintf(g_targetDir, sizeof g_targetDir, "%s", kTarget.c_str());

    RunRecord run = RunOnPage("D:\\medium", kTarget);
    ASSERT_EQ(run.result, 1);
    EXPECT_EQ(run.questions, 0);
    EXPECT_TRUE(run.boxes.empty()) << run.boxes.front();
    EXPECT_EQ(g_progressPos.load(), g_manifestCount);
    EXPECT_EQ(g_progressPos.load(), g_progressTotal);

    // Machine paths are found case-insensitively: the fresh system directory holds MSVCRT40.DLL.
    const std::string target = host(kTarget);
    auto system = [&](const std::string& name) { return host("C:\\WINDOWS\\SYSTEM\\" + name); };
    auto fonts = [&](const std::string& name) { return host("C:\\WINDOWS\\Fonts\\" + name); };
    int checked = 0;
    for (std::int32_t i = 0; i < g_manifestCount; ++i) {
        const ManifestEntry& e = g_manifest[i];
        const std::string rel = std::string(e.dir) + "/" + e.name;
        if (e.flags & ENTRY_DIRECTORY) {
            EXPECT_EQ(HostIsDir(target + rel), (e.flags & ENTRY_SKIP) == 0) << rel;
        } else if (e.flags & ENTRY_SYSTEM) {
            EXPECT_TRUE(HostExists(system(e.name))) << rel;
            EXPECT_FALSE(HostExists(target + rel)) << rel;
        } else if (e.flags & ENTRY_FONT) {
            EXPECT_TRUE(HostExists(fonts(e.name))) << rel;
            EXPECT_FALSE(HostExists(target + rel)) << rel;
        } else {
            ASSERT_TRUE(HostExists(target + rel)) << rel;
            EXPECT_EQ(std::filesystem::file_size(target + rel),
                      std::filesystem::file_size(ThisBuildDir() + "/medium" + rel))
                << rel;
        }
        ++checked;
    }
    EXPECT_EQ(checked, 3746);
    EXPECT_FALSE(HostExists(target + "/setup"));
    EXPECT_FALSE(HostExists(target + "/setup_view.so"));

    // Each of the seven DLLs registered its class.
    for (int n = 1; n <= 7; ++n) {
        char key[128];
        std::snprintf(
            key, sizeof key,
            "Software\\Classes\\CLSID\\{5C3E1A0%d-7B2D-4F60-9A1E-3D5B7C9E0A1%d}\\InprocServer32", n,
            n);
        HKEY k = nullptr;
        EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE, &k), ERROR_SUCCESS)
            << key;
        if (k) RegCloseKey(k);
    }

    // The nine fonts announced: in the machine's font table and named in the Fonts key.
    const struct {
        const char* file;
        const char* value;
    } kFonts[] = {
        {"Balth___.ttf", "Liberation Serif (TrueType)"},
        {"BalthB__.ttf", "Liberation Serif Bold (TrueType)"},
        {"BalthI__.ttf", "Liberation Serif Italic (TrueType)"},
        {"BalthBI_.ttf", "Liberation Serif Bold Italic (TrueType)"},
        {"Crisp___.ttf", "Liberation Sans (TrueType)"},
        {"CrispB__.ttf", "Liberation Sans Bold (TrueType)"},
        {"CrispI__.ttf", "Liberation Sans Italic (TrueType)"},
        {"CrispBI_.ttf", "Liberation Sans Bold Italic (TrueType)"},
        {"Typew___.ttf", "Liberation Mono (TrueType)"},
    };
    HKEY fontsKey = nullptr;
    ASSERT_EQ(
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Fonts", 0,
                      KEY_QUERY_VALUE, &fontsKey),
        ERROR_SUCCESS);
    for (const auto& font : kFonts) {
        char data[64] = {};
        DWORD size = sizeof data;
        EXPECT_EQ(RegQueryValueExA(fontsKey, font.value, nullptr, nullptr,
                                   reinterpret_cast<BYTE*>(data), &size),
                  ERROR_SUCCESS)
            << font.value;
        EXPECT_STREQ(data, font.file);
        EXPECT_TRUE(pg::fonts::IsLoaded(std::string("C:\\WINDOWS\\Fonts\\") + font.file))
            << font.file;
    }
    RegCloseKey(fontsKey);

    // The texts of a record of each kind.
    const std::vector<std::string> lines = run.Lines();
    EXPECT_EQ(After(lines, "S:Backgrounds", 3),
              (std::vector<std::string>{"A:", "A:Creating directory", "S:Bark.jpg"}));
    EXPECT_EQ(After(lines, "S:Bark.jpg", 3),
              (std::vector<std::string>{"A:", "A:Copying File", "S:Blue Marble.jpg"}));
    // Fonts, a skipped directory, changes neither line.
    EXPECT_EQ(After(lines, "S:folderup.gif", 3),
              (std::vector<std::string>{"A:", "A:Copying File", "S:BalthBI_.ttf"}));
    EXPECT_EQ(After(lines, "S:Balth___.ttf", 3),
              (std::vector<std::string>{"A:", "A:Copying font to font directory",
                                        "A:Adding font to current system"}));
    EXPECT_EQ(
        After(lines, "S:msvcrt40.dll", 3),
        (std::vector<std::string>{"A:", "A:Copying file to system directory", "S:pgbutton.dll"}));
    EXPECT_EQ(After(lines, "S:pgbutton.dll", 4),
              (std::vector<std::string>{"A:", "A:Copying file to system directory",
                                        "A:Adding DLL to current system", "S:pgeffect.dll"}));
    EXPECT_EQ(After(lines, "S:Happy Birthday Banner!.gif", 2),
              (std::vector<std::string>{"A:", "A:Copying File"}));

    // The destinations of the worked example, spelled as the run built them.
    const std::string uni = ReadHostFile(target + "/PG.UNI");
    EXPECT_NE(uni.find("\r\n2 " + kTarget + "/Backgrounds\r\n"), std::string::npos);
    EXPECT_NE(uni.find("\r\n1 " + kTarget + "/Backgrounds\\Bark.jpg\r\n"), std::string::npos);
    EXPECT_NE(uni.find("\r\n1 " + kTarget + "\\folder.gif\r\n"), std::string::npos);
    EXPECT_NE(uni.find("\r\n2 " + kTarget +
                       "/MoreTemplates/3DHeadings/Centered/Gold Leaf/Large Titles\r\n"),
              std::string::npos);
    EXPECT_TRUE(HostExists(fonts("Balth___.ttf")));
    EXPECT_TRUE(HostExists(system("msvcrt40.dll")));
    EXPECT_EQ(uni.find(".ttf"), std::string::npos);  // fonts are not journaled
    EXPECT_EQ(uni.find("SSR Dlls"), std::string::npos);
}

PG_ON_BOTH_STACKS(SampleInstall);

}  // namespace
}  // namespace pg::test
