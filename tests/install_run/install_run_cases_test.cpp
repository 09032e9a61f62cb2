// The walk over a small table with one record of each kind: status texts, destinations, the
// DLL question, the failure classes, the cancel path, refused paths and the fatal errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/globals.h"
#include "engine/manifest.h"
#include "platform/testing.h"
#include "platform/win32.h"
#include "tests/install_run/run_harness.h"
#include "tests/support/machine_fixture.h"
#include "wizard/resources.h"

namespace pg::test {
namespace {

const std::string kTarget = "C:\\Program Files\\Pelm\\Pageglow";
const std::string kSystem = "C:\\WINDOWS\\SYSTEM";
const std::string kFonts = "C:\\WINDOWS\\Fonts";

const std::string kFilesQuestion =
    "Warning|One or more files failed to be copied,\nThe program may not run without these "
    "files,\ndo you want to continue with install?";
const std::string kDllsQuestion =
    "Warning|One or more DLL's failed to be installed properly.\nThe program will probably not "
    "be able to function without these files, \ndo you want to continue with install?";
const std::string kFontsQuestion =
    "Warning|One or more fonts failed to be installed properly.\nThe program will probably "
    "still be able to function,\ndo you want to continue with install?";

std::string TestDll(const std::string& name) {
    return std::string(PGSETUP_TEST_DLL_DIR) + "/selfreg_" + name + ".dll";
}

// The text of the last paint of the progress bar (control 1016) of the page.
std::string BarText(HWND page) {
    for (const pg::ui::WindowView& w : pg::ui::Snapshot()) {
        if (w.hwnd != page) continue;
        for (const pg::ui::ControlView& c : w.controls) {
            if (c.id != IDC_PROGRESSBAR) continue;
            for (const pg::ui::PaintOp& op : c.paint) {
                if (op.kind == pg::ui::PaintOp::Kind::Text) return op.text;
            }
            return "<nothing drawn>";
        }
    }
    return "<no page>";
}

class InstallRunCasesFixture : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        pg::faults::Reset();
        g_cancelRequested.store(0);
        g_progressPos.store(0);
        g_isNT = 0;
        std::snprintf(g_targetDir, sizeof g_targetDir, "%s", kTarget.c_str());
        MakeHostDirs(host(kTarget));  // made by the Confirm page before any run
        sourceHost = tmp() + "/medium";
        MakeSource(sourceHost);
        source = onMachine(sourceHost);
    }
    void TearDown() override {
        pg::faults::Reset();
        MachineTest::TearDown();
    }

    // The source tree of the table, every file present.
    static void MakeSource(const std::string& at) {
        MakeHostDirs(at + "/Docs");
        WriteHostFile(at + "/Docs/a.txt", "a");
        MakeHostDirs(at + "/System/SSR Dlls");
        std::filesystem::copy_file(TestDll("ok"), at + "/System/SSR Dlls/first.dll");
        std::filesystem::copy_file(TestDll("ok"), at + "/System/SSR Dlls/last.dll");
        MakeHostDirs(at + "/NoJournal");
        WriteHostFile(at + "/NoJournal/nj.txt", "nj");
        WriteHostFile(at + "/System/msvcrt40.dll", "runtime");
        MakeHostDirs(at + "/Fonts");
        WriteHostFile(at + "/Fonts/Balth___.ttf", "font");
        WriteHostFile(at + "/root.txt", "root");
    }

    std::string Target(const std::string& rest) const { return host(kTarget + rest); }
    std::string Uninstall() const {
        return HostExists(Target("\\PG.UNI")) ? ReadHostFile(Target("\\PG.UNI")) : "<none>";
    }

    std::string source;      // the machine path the run is given
    std::string sourceHost;  // the same folder on the host
};

// The cases of this fixture run on both stacks.
class InstallRunCases : public pg::test::OnBothStacksOf<InstallRunCasesFixture> {};

TEST_P(InstallRunCases, EveryKindOfRecordGoesWhereItsFlagsSay) {
    RunRecord run = RunOnPage(source, kTarget);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.questions, 0);
    EXPECT_TRUE(run.boxes.empty()) << run.boxes.front();
    EXPECT_EQ(g_progressPos.load(), 10);

    EXPECT_TRUE(HostIsDir(Target("\\Docs")));
    EXPECT_EQ(ReadHostFile(Target("\\Docs\\a.txt")), "a");
    EXPECT_TRUE(HostExists(host(kSystem + "\\first.dll")));
    EXPECT_TRUE(HostExists(host(kSystem + "\\last.dll")));
    EXPECT_EQ(ReadHostFile(host(kSystem + "\\msvcrt40.dll")), "runtime");
    EXPECT_EQ(ReadHostFile(host(kFonts + "\\Balth___.ttf")), "font");
    EXPECT_EQ(ReadHostFile(Target("\\root.txt")), "root");
    EXPECT_EQ(ReadHostFile(Target("\\NoJournal\\nj.txt")), "nj");
    // Skipped directories are not created; the system and font files do not land in the target.
    EXPECT_FALSE(HostExists(Target("\\Skipped")));
    EXPECT_FALSE(HostExists(Target("\\System")));
    EXPECT_FALSE(HostExists(Target("\\Fonts")));

    const std::vector<std::string> expected = {
        "A:Beginning Install", "A:Searching for system directory", "S:" + kSystem,
        "A:Searching for font directory", "S:" + kFonts, "S:Docs", "A:", "A:Creating directory",
        "S:a.txt", "A:", "A:Copying File", "S:first.dll",
        "A:", "A:Copying file to system directory", "A:Adding DLL to current system", "S:NoJournal",
        "A:", "A:Creating directory", "S:nj.txt", "A:", "A:Copying File", "S:msvcrt40.dll",
        "A:", "A:Copying file to system directory",
        // The skipped record changes neither line.
        "S:Balth___.ttf", "A:", "A:Copying font to font directory",
        "A:Adding font to current system", "S:root.txt", "A:", "A:Copying File", "S:last.dll",
        "A:", "A:Copying file to system directory", "A:Adding DLL to current system", "S: "};
    std::vector<std::string> lines = run.Lines();
    ASSERT_GE(lines.size(), expected.size());
    lines.resize(expected.size());
    EXPECT_EQ(lines, expected);

    // What the run created is in the journal with the paths exactly as built; what the
    // ENTRY_NOJOURNAL records created, and the DLLs, are not.
    const std::string uni = Uninstall();
    EXPECT_NE(uni.find("2 " + kTarget + "/Docs\r\n"), std::string::npos) << uni;
    EXPECT_NE(uni.find("1 " + kTarget + "/Docs\\a.txt\r\n"), std::string::npos) << uni;
    EXPECT_NE(uni.find("1 " + kTarget + "\\root.txt\r\n"), std::string::npos) << uni;
    EXPECT_EQ(uni.find("NoJournal"), std::string::npos) << uni;
    EXPECT_EQ(uni.find(".dll"), std::string::npos) << uni;
}

// What a second run finds in place (directories, files it replaces or leaves) is not journaled.
TEST_P(InstallRunCases, ASecondRunJournalsNothingThatWasThere) {
    ASSERT_EQ(RunOnPage(source, kTarget).result, 1);
    const std::string first = Uninstall();
    // A copy newer than the source is left in place.
    WriteHostFile(Target("\\root.txt"), "newer");
    SetHostMTime(Target("\\root.txt"), 4102444800);
    RunRecord second = RunOnPage(source, kTarget);
    EXPECT_EQ(second.result, 1);
    EXPECT_TRUE(second.boxes.empty()) << second.boxes.front();
    EXPECT_EQ(ReadHostFile(Target("\\root.txt")), "newer");
    const std::string added = Uninstall().substr(first.size());
    EXPECT_EQ(added.rfind("<UnInstall Infomation>\r\n", 0), 0u) << added;
    EXPECT_EQ(added.find(kTarget + "/Docs"), std::string::npos) << added;
    EXPECT_EQ(added.find(kTarget + "\\root.txt"), std::string::npos) << added;
}

// The machine's MSVCRT40.DLL found through the Windows folder, not the system folder: the run
// puts no copy of ours in front of it, records nothing for it, and counts no failure.
TEST_F(InstallRunCases, TheRunTimeFoundElsewhereOnTheSearchPathIsNotShadowed) {
    std::filesystem::rename(host(kSystem + "\\MSVCRT40.DLL"),
                            host("C:\\WINDOWS") + "/MSVCRT40.DLL");
    RunRecord run = RunOnPage(source, kTarget);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.questions, 0);
    EXPECT_TRUE(run.boxes.empty()) << run.boxes.front();
    EXPECT_FALSE(HostExists(host(kSystem + "\\msvcrt40.dll")));
    EXPECT_EQ(ReadHostFile(host("C:\\WINDOWS\\MSVCRT40.DLL")), "MSVCRT40 runtime stand-in\n");
    EXPECT_EQ(Uninstall().find("msvcrt40"), std::string::npos) << Uninstall();
}

// Links planted in the target folder that lead out of the machine: a folder of the product
// and the uninstall file. The run goes on, and nothing outside changes.
TEST_P(InstallRunCases, LinksPlantedInTheTargetChangeNothingOutside) {
    namespace fs = std::filesystem;
    const std::string outside = tmp() + "/outside";
    MakeHostDirs(outside + "/Docs");
    WriteHostFile(outside + "/Docs/a.txt", "the user's own");
    WriteHostFile(outside + "/log.txt", "the user's log\n");
    fs::permissions(outside + "/Docs/a.txt", fs::perms::owner_read | fs::perms::group_read);
    auto snapshot = [&] {
        std::string all;
        for (const auto& entry : fs::recursive_directory_iterator(outside)) {
            all += entry.path().string() + " " +
                   std::to_string(static_cast<int>(fs::status(entry.path()).permissions()));
            if (entry.is_regular_file()) all += " " + ReadHostFile(entry.path().string());
            all += "\n";
        }
        return all;
    };
    const std::string before = snapshot();
    fs::create_directory_symlink(outside + "/Docs", Target("") + "/Docs");
    fs::create_symlink(outside + "/log.txt", Target("") + "/PG.UNI");
    fs::create_symlink(outside + "/made.txt", Target("") + "/root.txt");

    RunRecord run = RunOnPage(source, kTarget);
    EXPECT_NE(run.result, -99);
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(HostExists(outside + "/made.txt"));
}

TEST_P(InstallRunCases, ARunWithoutAPageWritesNoStatusAndStillRuns) {
    RunRecord run = RunOnPage(source, kTarget, DefaultResponse, /*page=*/false);
    EXPECT_EQ(run.result, 1);
    EXPECT_TRUE(run.Lines().empty());
    EXPECT_EQ(ReadHostFile(Target("\\root.txt")), "root");
}

TEST_P(InstallRunCases, ACancelBeforeTheFirstRecordPlacesNothing) {
    g_cancelRequested.store(1);
    RunRecord run = RunOnPage(source, kTarget);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(g_progressPos.load(), 0);
    EXPECT_FALSE(HostExists(Target("\\Docs")));
    EXPECT_FALSE(HostExists(host(kSystem + "\\first.dll")));
    std::vector<std::string> lines = run.Lines();
    const std::vector<std::string> expected = {"A:Beginning Install",
                                               "A:Searching for system directory",
                                               "S:" + kSystem,
                                               "A:Searching for font directory",
                                               "S:" + kFonts,
                                               "A:Undoing changes",
                                               "S: "};
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(run.boxes.empty()) << run.boxes.front();
}

// The DLL question of first.dll (record 3) or last.dll (record 10), raised by a missing source.
struct QuestionCase {
    const char* label;
    const char* missing;    // the DLL whose source is missing
    bool cancelAtQuestion;  // Quit Install pressed while the question is up (seen at the next
                            // record)
    int button;             // the answer
    bool provideOnRetry;    // the source appears before Retry
    int result;
    int progress;        // g_progressPos at the end
    bool docsKept;       // the journaled directory survives
    bool noJournalKept;  // the ENTRY_NOJOURNAL directory and file exist at the end
    friend void PrintTo(const QuestionCase& c, std::ostream* os) { *os << c.label; }
};

class DllQuestion : public InstallRunCasesFixture,
                    public ::testing::WithParamInterface<QuestionCase> {};

TEST_P(DllQuestion, AnswersAndCancels) {
    const QuestionCase& c = GetParam();
    const std::string missing = sourceHost + "/System/SSR Dlls/" + c.missing;
    std::filesystem::remove(missing);
    std::string barText;
    RunRecord run = RunOnPage(source, kTarget, [&](const pg::ui::WindowView& window) {
        if (window.kind == pg::ui::WindowKind::Dialog && window.templateId == IDD_COPYERROR) {
            barText = BarText(window.owner);
            if (c.cancelAtQuestion) g_cancelRequested.store(1);
            if (c.provideOnRetry) std::filesystem::copy_file(TestDll("ok"), missing);
            ClickControl(window, c.button);
        } else {
            DefaultResponse(window);
        }
    });
    EXPECT_EQ(run.result, c.result);
    EXPECT_EQ(run.questions, 1);
    // The bar was drawn after each record before the one that asks.
    EXPECT_EQ(barText, std::string(c.missing) == "first.dll" ? "20%" : "90%");
    EXPECT_TRUE(run.boxes.empty()) << run.boxes.front();
    EXPECT_EQ(g_progressPos.load(), c.progress);
    EXPECT_EQ(HostIsDir(Target("\\Docs")), c.docsKept);
    EXPECT_EQ(HostExists(Target("\\NoJournal\\nj.txt")), c.noJournalKept);
    EXPECT_EQ(HostExists(host(kSystem + "\\" + c.missing)), c.provideOnRetry);
    std::vector<std::string> lines = run.Lines();
    if (c.result == 0) {
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], "A:Undoing changes");
        EXPECT_EQ(lines.back(), "S: ");
    }
    if (c.button == IDC_IGNORE && std::string(c.missing) == "first.dll" && !c.cancelAtQuestion) {
        // The action line keeps the copy failure; the next record follows.
        EXPECT_EQ(After(lines, "A:Couldn't copy DLL", 1), std::vector<std::string>{"S:NoJournal"});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DllQuestion,
    ::testing::Values(
        QuestionCase{"Retry", "first.dll", false, IDC_RETRY, true, 1, 10, true, true},
        QuestionCase{"Ignore", "first.dll", false, IDC_IGNORE, false, 1, 10, true, true},
        QuestionCase{"Quit", "first.dll", false, IDC_QUIT, false, 0, 2, false, false},
        // Quit at the last record: the journaled changes are undone, the unjournaled stay.
        QuestionCase{"QuitAtLast", "last.dll", false, IDC_QUIT, false, 0, 9, false, true},
        // Quit Install pressed during record 3: seen before record 4.
        QuestionCase{"CancelAfterSomeRecords", "first.dll", true, IDC_IGNORE, false, 0, 3, false,
                     false},
        // Pressed during the last record, after its cancel test: never seen; the run completes.
        QuestionCase{"CancelAfterTheLastTestIsNotSeen", "last.dll", true, IDC_IGNORE, false, 1, 10,
                     true, true}),
    [](const auto& p) { return std::string(p.param.label); });

// A DLL question that cannot be shown at all (the resources hold no dialog 113) counts as
// Quit: the run is undone without any window coming up.
TEST_P(InstallRunCases, AQuestionThatCannotBeShownCountsAsQuit) {
    std::vector<DLGTEMPLATEDEF> dialogs;
    for (int i = 0; i < g_resourceTable.dialogCount; ++i) {
        if (g_resourceTable.dialogs[i].id != IDD_COPYERROR)
            dialogs.push_back(g_resourceTable.dialogs[i]);
    }
    const RESOURCE_TABLE withoutQuestion{dialogs.data(), static_cast<int>(dialogs.size()),
                                         g_resourceTable.icons, g_resourceTable.iconCount};
    std::filesystem::remove(sourceHost + "/System/SSR Dlls/first.dll");

    RunRecord run = RunOnPage(source, kTarget, DefaultResponse, true, &withoutQuestion);

    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.questions, 0);
    EXPECT_TRUE(run.boxes.empty()) << run.boxes.front();
    EXPECT_EQ(g_progressPos.load(), 2);  // the DLL record is not counted as handled
    EXPECT_FALSE(HostIsDir(Target("\\Docs")));
    EXPECT_EQ(After(run.Lines(), "A:Couldn't copy DLL", 2),
              (std::vector<std::string>{"A:Undoing changes", "S: "}));
}

TEST_P(InstallRunCases, ARegistrationFailureShowsDebugAndCountsAsDll) {
    std::filesystem::remove(sourceHost + "/System/SSR Dlls/first.dll");
    std::filesystem::copy_file(TestDll("fail"), sourceHost + "/System/SSR Dlls/first.dll");
    RunRecord run = RunOnPage(source, kTarget);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.questions, 0);
    const std::vector<std::string> boxes = {"first.dll|DEBUG", kDllsQuestion};
    EXPECT_EQ(run.boxes, boxes);
    EXPECT_EQ(After(run.Lines(), "S:first.dll", 5),
              (std::vector<std::string>{"A:", "A:Copying file to system directory",
                                        "A:Adding DLL to current system",
                                        "A:Couldn't add DLL to current system", "S:NoJournal"}));
    // A new copy that did not register is removed again.
    EXPECT_FALSE(HostExists(host(kSystem + "\\first.dll")));
}

// One failing record and the question (if any) that the completion phase then asks.
struct FailureCase {
    const char* label;
    const char* remove;  // source file removed, relative to the source tree ("" for none)
    bool blockDocs;      // a file stands where the Docs directory should be created
    const char* record;  // its status text
    std::vector<std::string> after;  // the lines that follow it
    std::vector<std::string> boxes;
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.label; }
};

class FailureClass : public InstallRunCasesFixture,
                     public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailureClass, IsShownAndCounted) {
    const FailureCase& c = GetParam();
    if (*c.remove) std::filesystem::remove(sourceHost + "/" + c.remove);
    MakeHostDirs(Target(""));
    if (c.blockDocs) WriteHostFile(Target("\\Docs"), "in the way");
    RunRecord run = RunOnPage(source, kTarget);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(After(run.Lines(), std::string("S:") + c.record, c.after.size()), c.after);
    EXPECT_EQ(run.boxes, c.boxes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailureClass,
    ::testing::Values(
        FailureCase{
            "ExactlySystemCountsInNoClass",
            "System/msvcrt40.dll",
            false,
            "msvcrt40.dll",
            {"A:", "A:Copying file to system directory", "A:Couldn't copy file", "S:Balth___.ttf"},
            {}},
        FailureCase{"OrdinaryFile",
                    "root.txt",
                    false,
                    "root.txt",
                    {"A:", "A:Copying File", "A:Couldn't copy file", "S:last.dll"},
                    {kFilesQuestion}},
        FailureCase{"Font",
                    "Fonts/Balth___.ttf",
                    false,
                    "Balth___.ttf",
                    {"A:", "A:Copying font to font directory", "A:Adding font to current system",
                     "A:Couldn't add font to current system", "S:root.txt"},
                    {kFontsQuestion}},
        FailureCase{"Directory",
                    "",
                    true,
                    "Docs",
                    {"A:", "A:Creating directory", "A:Couldn't create directory", "S:a.txt"},
                    {kFilesQuestion}}),
    [](const auto& p) { return std::string(p.param.label); });

// A source folder so long that no file of the table fits: each record is refused, counted in
// its own class (the runtime DLL in none), and nothing is written past a buffer.
TEST_P(InstallRunCases, RecordsWhosePathsDoNotFitAreRefusedInTheirClass) {
    std::string longSource = "D:";
    while (longSource.size() < 294) longSource += "\\" + std::string(60, 's');
    longSource.resize(294);
    if (longSource.back() == '\\') longSource.back() = 's';
    std::string hostSource = longSource.substr(2);
    for (char& c : hostSource) c = c == '\\' ? '/' : c;
    MakeSource(tmp() + hostSource);
    ASSERT_EQ(onMachine(tmp() + hostSource), longSource);
    RunRecord run = RunOnPage(longSource, kTarget);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.questions, 0);  // a refused DLL raises no Retry question
    const std::vector<std::string> boxes = {kFilesQuestion, kDllsQuestion, kFontsQuestion};
    EXPECT_EQ(run.boxes, boxes);
    EXPECT_TRUE(HostIsDir(Target("\\Docs")));  // directories need no source path
    EXPECT_FALSE(HostExists(Target("\\Docs\\a.txt")));
    EXPECT_FALSE(HostExists(Target("\\root.txt")));
    EXPECT_FALSE(HostExists(host(kSystem + "\\first.dll")));
    EXPECT_FALSE(HostExists(host(kFonts + "\\Balth___.ttf")));
    EXPECT_EQ(After(run.Lines(), "S:first.dll", 4),
              (std::vector<std::string>{"A:", "A:Copying file to system directory",
                                        "A:Adding DLL to current system",
                                        "A:Couldn't add DLL to current system"}));
}

TEST_P(InstallRunCases, ATargetFolderTooLongForADirectoryRecordIsRefused) {
    // 296 characters: "/Docs" would make 301.
    std::string target =
        "C:\\" + std::string(100, 't') + "\\" + std::string(100, 'u') + "\\" + std::string(91, 'v');
    ASSERT_EQ(target.size(), 296u);
    RunRecord run = RunOnPage(source, target);
    EXPECT_EQ(
        After(run.Lines(), "S:Docs", 3),
        (std::vector<std::string>{"A:", "A:Creating directory", "A:Couldn't create directory"}));
    ASSERT_FALSE(run.boxes.empty());
    EXPECT_EQ(run.boxes.front(), kFilesQuestion);
}

TEST_P(InstallRunCases, NoSystemDirectoryEndsTheRunWithFatalError102) {
    pg::faults::FailAlways("GetSystemDirectoryA");
    RunRecord run = RunOnPage(source, kTarget);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.boxes,
              std::vector<std::string>{"Error|Error 102 - Couldn't get system directory"});
    EXPECT_EQ(run.Lines(), (std::vector<std::string>{"A:Beginning Install",
                                                     "A:Searching for system directory"}));
    EXPECT_FALSE(HostExists(Target("\\Docs")));
    EXPECT_EQ(g_progressPos.load(), 0);
}

TEST_P(InstallRunCases, NoFontsFolderEndsTheRunWithFatalError103) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER,
                            "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                            0, KEY_SET_VALUE, &key),
              ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(key, "Fonts"), ERROR_SUCCESS);
    RegCloseKey(key);
    pg::faults::FailAlways("GetWindowsDirectoryA");
    RunRecord run = RunOnPage(source, kTarget);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.boxes, std::vector<std::string>{"Error|Error 103 - Couldn't get font directory"});
    EXPECT_EQ(run.Lines().back(), "A:Searching for font directory");
    EXPECT_FALSE(HostExists(Target("\\Docs")));
}

PG_ON_BOTH_STACKS(InstallRunCases);

}  // namespace
}  // namespace pg::test
