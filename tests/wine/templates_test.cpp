// Every dialog template of setup and of the uninstaller as the model makes it, against the same
// template made by the real dialog manager (USER32 under Wine 8, template_probe.exe): each
// control's class, id, style, rectangle in client pixels and text, the dialog's own styles and
// sizes, the tab order and the groups; then keys on each template (Tab, Shift+Tab, the arrows,
// Space, Enter, Esc, mnemonics, clicks and BM_SETCHECK on the radio buttons) with the focus,
// DM_GETDEFID, the buttons drawn as the default, the checked buttons, the tab stops and the
// commands after each. Any difference that is not a row of the table of known differences fails.
//
// Without Wine the model is compared with Wine's record, templates/NAME.wine.txt. Under Wine
// (label "wine") the probe runs on the Windows build's module and its output must be the
// record itself and agree with the model; PGSETUP_RECORD_TEMPLATES=1 writes the record anew.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "sample/uninstall/uninstall_resources.h"
#include "tests/wine/template_runs.h"

namespace fs = std::filesystem;

namespace pg::wine {
namespace {

const std::string kDir = PGSETUP_SOURCE_DIR "/tests/wine/templates/";

struct Program {
    const char* name;  // the script is templates/NAME.probe, the record NAME.wine.txt
    const RESOURCE_TABLE* table;
    const char* module;  // in the Windows build
};

const Program kPrograms[] = {
    {"setup", &g_resourceTable, "medium/setup.exe"},
    {"uninstall", &g_uninstallResourceTable, "medium/UnInstall.exe"},
};

void ExpectAgrees(const Program& program, const std::vector<std::string>& wine) {
    const std::vector<std::string> ours =
        ModelRuns(*program.table, ReadLines(kDir + program.name + ".probe"));
    const Comparison c = Compare(*program.table, wine, ours);
    for (const std::string& f : c.faults) ADD_FAILURE() << program.name << ": " << f;
    const auto& rows = KnownDifferences();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::printf("%s: %4d x %s (Wine %s, ours %s; %s is right)\n", program.name, c.allowed[i],
                    rows[i].what, rows[i].wine, rows[i].ours, rows[i].right);
    }
}

// Named in test names and messages by the program's name.
void PrintTo(const Program& program, std::ostream* out) {
    *out << program.name;
}

class WineTemplates : public ::testing::TestWithParam<Program> {};

#ifndef PGSETUP_TEMPLATES_UNDER_WINE

TEST_P(WineTemplates, TheModelMakesThemAsWinesRecordSays) {
    const Program& program = GetParam();
    const std::vector<std::string> wine = ReadLines(kDir + program.name + ".wine.txt");
    ASSERT_FALSE(wine.empty()) << "no record " << program.name << ".wine.txt";
    ExpectAgrees(program, wine);
}

// The comparison itself finds what it must: a control one pixel to the right, a style bit, a
// focus that went elsewhere, another caption, a line too many.
TEST(TemplateComparison, FindsADifferenceNoRowAllows) {
    const std::vector<std::string> wine = ReadLines(kDir + "setup.wine.txt");
    ASSERT_FALSE(wine.empty());
    const std::vector<std::string> ours =
        ModelRuns(g_resourceTable, ReadLines(kDir + "setup.probe"));
    ASSERT_TRUE(Compare(g_resourceTable, wine, ours).faults.empty());
    auto fields = [](const std::string& line) {
        std::vector<std::string> out;
        std::size_t start = 0;
        for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            out.push_back(line.substr(start, tab - start));
        out.push_back(line.substr(start));
        return out;
    };
    auto join = [](const std::vector<std::string>& f) {
        std::string line = f[0];
        for (std::size_t i = 1; i < f.size(); ++i) line += "\t" + f[i];
        return line;
    };
    struct Change {
        const char* what;
        const char* kind;  // the first line of this kind is changed
        std::size_t field;
        std::string (*apply)(const std::string&);
    };
    const Change changes[] = {
        {"a control one pixel to the right", "control", 6,
         [](const std::string& r) {
             return std::to_string(std::stoi(r) + 1) + r.substr(r.find(','));
         }},
        {"WS_TABSTOP", "control", 4,
         [](const std::string& s) {
             char text[16];
             std::snprintf(text, sizeof text, "%08lx", std::stoul(s, nullptr, 16) ^ 0x00010000ul);
             return std::string(text);
         }},
        {"the focus", "state", 1, [](const std::string& f) { return f + "9"; }},
        {"the caption", "dialog", 6, [](const std::string& c) { return c + "x"; }},
    };
    for (const Change& change : changes) {
        std::vector<std::string> changed = ours;
        for (std::string& line : changed) {
            if (line.rfind(std::string(change.kind) + "\t", 0) != 0) continue;
            std::vector<std::string> f = fields(line);
            f[change.field] = change.apply(f[change.field]);
            line = join(f);
            break;
        }
        EXPECT_EQ(Compare(g_resourceTable, wine, changed).faults.size(), 1u) << change.what;
    }
    std::vector<std::string> longer = ours;
    longer.push_back("key\textra");
    EXPECT_EQ(Compare(g_resourceTable, wine, longer).faults.size(), 1u) << "a line too many";
}

#else

TEST_P(WineTemplates, WineMakesThemAsTheRecordAndTheModelSay) {
    const Program& program = GetParam();
    const char* given = std::getenv("PGSETUP_WINDOWS_BUILD");
    const std::string build = given && *given ? given : PGSETUP_SOURCE_DIR "/build/windows";
    const std::string probe = build + "/wine-tests/template_probe.exe";
    const std::string module = build + "/" + program.module;
    if (!fs::exists(probe) || !fs::exists(module))
        GTEST_SKIP() << "no Windows build with the probe";
    const std::string out = testing::TempDir() + "/" + program.name + ".wine.txt";
    const std::string command = "bash '" PGSETUP_SOURCE_DIR "/tests/wine/run_probe.sh' '" + probe +
                                "' '" + module + "' '" + kDir + program.name + ".probe' '" + out +
                                "' >'" + out + ".log' 2>&1";
    const int status = std::system(command.c_str());
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "no Wine";
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << std::ifstream(out + ".log").rdbuf();
    const std::vector<std::string> wine = ReadLines(out);
    const std::string record = kDir + program.name + ".wine.txt";
    if (const char* again = std::getenv("PGSETUP_RECORD_TEMPLATES"); again && *again == '1')
        fs::copy_file(out, record, fs::copy_options::overwrite_existing);
    EXPECT_EQ(wine, ReadLines(record))
        << "Wine no longer does what its record says: look at " << out << ", then record it again";
    ExpectAgrees(program, wine);
}

#endif

INSTANTIATE_TEST_SUITE_P(Programs, WineTemplates, ::testing::ValuesIn(kPrograms),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace pg::wine
