// A whole install on a machine whose hive files cannot be read: every registry call fails, the
// installer goes on as it does for any failed registry call, and the hives stay as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files/machine.h"
#include "platform/win32.h"
#include "tests/e2e/e2e_fixture.h"

namespace pg::e2e {
namespace {

class e2e_hives : public pg::test::OnBothStacksOf<E2eTest> {};

std::string Utf16(const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out.push_back(c);
        out.push_back('\0');
    }
    return out;
}

TEST_P(e2e_hives, UnreadableHivesAreLeftAsTheyWereAndTheInstallGoesOn) {
    // Boots the root, then puts in hives in another editor's encoding.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_QUERY_VALUE, &key), 0);
    RegCloseKey(key);
    const std::string user = Utf16(
        "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\"
        "Explorer\\Shell Folders]\r\n\"Fonts\"=\"C:\\\\Elsewhere\"\r\n");
    const std::string system = Utf16("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Kept]\r\n");
    pg::test::WriteHostFile(pg::machine::UserHivePath(), user);
    pg::test::WriteHostFile(pg::machine::SystemHivePath(), system);

    std::vector<std::string> script = {"expect-page 101", "click 1001",      "expect-page 106",
                                       "click 1001",      "expect-page 107", "click 1007",
                                       "answer Yes",      "expect-page 108"};
    // Each DLL copies but cannot register itself; then the DLL class's question.
    std::size_t dlls = 0;
    for (const auto& placed : SystemPlacements()) dlls += placed.dll ? 1 : 0;
    ASSERT_EQ(dlls, 7u);
    for (std::size_t i = 0; i < dlls; ++i) script.push_back("answer OK");
    script.insert(script.end(), {"answer Yes", "expect-page 109", "click 1014"});
    SetupResult result = RunSetup(script);
    ExpectCleanExit(result);

    std::vector<Event> boxes = OfKind(result.events, "box");
    ASSERT_EQ(boxes.size(), dlls + 2) << Describe(result.events);
    for (std::size_t i = 1; i + 1 < boxes.size(); ++i)
        EXPECT_EQ(boxes[i].fields[1], "DEBUG") << Describe(result.events);
    EXPECT_EQ(boxes.back().fields[0], "Warning");
    EXPECT_TRUE(Contains(result.events, {"open", {"109", "Installer - Install complete"}}));
    // The fonts folder falls back to the Windows folder's; the program group, whose folder
    // comes only from the registry, is not made; no folder is saved.
    EXPECT_TRUE(Contains(result.events, {"shell", {"explore", "C:\\WINDOWS\\Fonts"}}));
    for (const auto& font : FontPlacements())
        EXPECT_TRUE(pg::test::HostExists(host(font.machinePath))) << font.machinePath;
    EXPECT_FALSE(pg::test::HostExists(host(kGroupFolder)));

    EXPECT_TRUE(pg::test::ReadHostFile(pg::machine::UserHivePath()) == user);
    EXPECT_TRUE(pg::test::ReadHostFile(pg::machine::SystemHivePath()) == system);
}

PG_ON_BOTH_STACKS(e2e_hives);

}  // namespace
}  // namespace pg::e2e
