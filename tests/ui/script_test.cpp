// The scripted user and the transcript, driving a small program of the test's own on the
// model without any view.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <unistd.h>

#include "platform/script/script.h"
#include "platform/script/steps.h"
#include "platform/script/transcript.h"
#include "platform/ui/host.h"
#include "platform/win32.h"
#include "tests/ui/test_dialogs.h"
#include "wizard/resources.h"

namespace {

using namespace pg::test;
namespace fs = std::filesystem;

// Gives each test a folder of its own for its script and transcript, and hands their paths to the
// script code through PGSETUP_SCRIPT and PGSETUP_TRANSCRIPT. The folder has to be the same in a
// death test's child and in its parent, because the parent reads the transcript that the child
// wrote.
class ScriptTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The threadsafe style starts the test binary afresh for the child and runs the test again
        // up to the EXPECT_EXIT, rather than going on from a bare fork, which matters because
        // these programs start threads.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // A death test's child runs SetUp again: it finds its parent's folder in the
        // environment.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The name of the test is the same in parent and child, while getpid() differs, so the
        // variable is keyed by the test and not by the process.
        std::string variable = "PGSETUP_TEST_DIR_" + name;
        if (const char* inherited = std::getenv(variable.c_str())) {
            dir_ = inherited;
        } else {
            dir_ = fs::temp_directory_path() /
                   ("pgsetup_script_" + std::to_string(getpid()) + "_" + name);
            // Only the process that first chooses the folder clears it. A child takes the branch
            // above and leaves in place what its parent has already written there.
            fs::remove_all(dir_);
            setenv(variable.c_str(), dir_.c_str(), 1);
        }
        fs::create_directories(dir_);
        transcript_ = (dir_ / "transcript.txt").string();
        setenv("PGSETUP_TRANSCRIPT", transcript_.c_str(), 1);
    }
    // The variables belong to the whole process, so they must go before the next test. A child
    // that exits inside its EXPECT_EXIT statement does not come here, which leaves the folder for
    // the parent to read and remove.
    void TearDown() override {
        unsetenv("PGSETUP_SCRIPT");
        unsetenv("PGSETUP_TRANSCRIPT");
        unsetenv(("PGSETUP_TEST_DIR_" +
                  std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()))
                     .c_str());
        fs::remove_all(dir_);
    }
    void WriteScript(const std::string& content) {
        std::string path = (dir_ / "steps.txt").string();
        // The unnamed stream is closed at the end of this statement, so the whole script is on
        // disk before the variable points to it. Opening it truncates the file, so a test can
        // write one script after another.
        std::ofstream(path) << content;
        setenv("PGSETUP_SCRIPT", path.c_str(), 1);
    }
    // Lines come back without their line breaks; a transcript that does not exist gives an empty
    // list.
    std::vector<std::string> Transcript() {
        std::ifstream in(transcript_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    std::vector<std::string> TranscriptWithoutFocus() {
        std::vector<std::string> lines = Transcript();
        // Searching backwards from position 0 can match only at the start of the line, so a text
        // that merely contains "focus" stays.
        std::erase_if(lines, [](const std::string& line) { return line.rfind("focus\t", 0) == 0; });
        return lines;
    }

    fs::path dir_;
    std::string transcript_;
};

// The program: the Main page; Other asks a question and on Yes opens Third, where Other
// starts a worker that writes three texts into the label; OK on either ends the program.
INT_PTR CALLBACK ProgramHandler(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message != WM_COMMAND) return 0;
    char caption[16];
    GetWindowTextA(dialog, caption, 16);
    std::string name = caption;
    int id = LOWORD(wParam);
    if (id == kOk) {
        PostQuitMessage(0);
    } else if (id == kOther && name == "Main") {
        if (MessageBoxA(dialog, "Go on?", "Warning", MB_YESNO) == IDYES)
            DialogBoxParamA(TestInstance(), MAKEINTRESOURCEA(kThird), nullptr, Recorder::Proc, 0);
        else
            PostQuitMessage(0);
    } else if (id == kOther && name == "Third") {
        static HWND label;
        label = GetDlgItem(dialog, kLabel);
        CreateThread(
            nullptr, 0,
            [](LPVOID) WINAPI -> DWORD {
                SetWindowTextA(label, "step 1");
                SetWindowTextA(label, "step 2\nsecond line");
                SetWindowTextA(label, "done");
                return 1;
            },
            nullptr, 0, nullptr);
    }
    return 1;
}

// What the process entry does: start the script, run the program, join, finish.
void RunProgram(pg::script::ShotHook shot = {},
                std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)> handler = ProgramHandler) {
    Recorder::Get().Reset(std::move(handler));
    pg::script::Start(std::move(shot));
    DialogBoxParamA(TestInstance(), MAKEINTRESOURCEA(kMain), nullptr, Recorder::Proc, 0);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    pg::ui::JoinCreatedThreads();
    pg::script::Finish(static_cast<int>(msg.wParam));
}

TEST_F(ScriptTest, ClicksAnswersTypesWaitsAndWritesTheTranscript) {
    // Covers what the reader has to put up with as well: a comment, an empty line and a line
    // ending in \r\n. The first wait-text gives only a part of the label's text, "step 2\nsecond"
    // out of "step 2\nsecond line", with the line break written as a backslash and an n.
    WriteScript(
        "# a scripted run\n"
        "\n"
        "click 11\n"
        "answer Yes\r\n"
        "expect-page 3\n"
        "type 12 hello world\n"
        "click 11\n"
        "wait-text 13 step 2\\nsecond\n"  // however briefly it was shown
        "wait-text 13 done\n"
        "key enter\n");
    RunProgram();
    // Enter ends the program although button 11 has the focus, because it presses the button drawn
    // as the default, here 10.
    EXPECT_EQ(Transcript(), (std::vector<std::string>{
                                "open\t1\tMain",
                                "box\tWarning\tGo on?\tYes",
                                "open\t3\tThird",
                                "text\t3\t12\thello world",
                                "text\t3\t13\tstep 1",
                                "text\t3\t13\tstep 2\\nsecond line",
                                "text\t3\t13\tdone",
                                "focus\t3\t11\t10",  // the clicked button; OK drawn as default
                                "end\t3\t0",
                                "end\t1\t0",
                                "exit\t0",
                            }));
}

TEST_F(ScriptTest, NoAnswersTheQuestionAndTheProgramEnds) {
    // The answer is matched whatever its case, and the transcript records the button's own
    // caption, "No".
    WriteScript("click 11\nanswer no\n");
    RunProgram();
    EXPECT_EQ(Transcript(), (std::vector<std::string>{"open\t1\tMain", "box\tWarning\tGo on?\tNo",
                                                      "end\t1\t0", "exit\t0"}));
}

TEST_F(ScriptTest, TheCloseBoxAndKeys) {
    // Esc and Alt+F4 reach Main as Cancel (nothing); the close box too; Enter presses OK. Before
    // each key, where the focus and the drawn default are.
    WriteScript("key esc\nkey alt+f4\nclose\nkey enter\n");
    RunProgram();
    // Three focus lines for four steps: Esc, Alt+F4 and Enter each write one, while close is not a
    // key and writes none.
    EXPECT_EQ(Transcript(),
              (std::vector<std::string>{"open\t1\tMain", "focus\t1\t10\t10", "focus\t1\t10\t10",
                                        "focus\t1\t10\t10", "end\t1\t0", "exit\t0"}));
    // One Cancel each from Esc, Alt+F4 and the close box; Enter sends kOk instead and is not
    // counted.
    int cancels = 0;
    for (auto& r : Recorder::Get().Messages(WM_COMMAND))
        if (LOWORD(r.wParam) == IDCANCEL) ++cancels;
    EXPECT_EQ(cancels, 3);
}

// The scripted user on the wizard's Install type page, whose two auto radio buttons nothing
// else opens: its keys and clicks check them as a person's would. Next ends the page with the
// id of the checked button (0 for none), which the transcript's end line shows.
INT_PTR CALLBACK InstallTypeHandler(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message != WM_COMMAND || LOWORD(wParam) != IDC_TYPENEXT) return message == WM_COMMAND;
    int checked = 0;
    for (int id : {IDC_CDINSTALL, IDC_FULLINSTALL})
        if (SendMessageA(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) ==
            static_cast<LRESULT>(BST_CHECKED))
            checked = id;
    EndDialog(dialog, checked);
    return TRUE;
}

TEST_F(ScriptTest, KeysAndClicksCheckTheInstallTypeRadioButtons) {
    struct Case {
        const char* script;
        int checked;
    };
    // The scripts name the buttons by number: 1023 is IDC_CDINSTALL and 1024 is IDC_FULLINSTALL.
    // In the last case the second click takes the check from the first button, and leaving the
    // group with Shift+Tab and coming back with Tab keeps it on 1024.
    const Case cases[] = {
        {"key enter\n", 0},
        {"key tab\nkey tab\nkey enter\n", 0},  // Tab checks nothing
        {"key tab\nkey tab\nkey down\nkey down\nkey enter\n", IDC_FULLINSTALL},
        {"key shift+tab\nkey space\nkey n\n", IDC_CDINSTALL},  // Shift+Tab wraps to the group
        {"click 1024\nkey up\nkey up\nkey enter\n", IDC_CDINSTALL},
        {"click 1023\nclick 1024\nkey shift+tab\nkey tab\nkey enter\n", IDC_FULLINSTALL},
    };
    for (const Case& c : cases) {
        WriteScript(c.script);
        // Each round starts and finishes a run of its own with the same transcript path. The
        // comparison with exactly three lines holds only if the transcript begins anew each time.
        pg::script::Start({});
        DialogBoxParamA(InstanceOfResources(&g_resourceTable), MAKEINTRESOURCEA(IDD_INSTALLTYPE),
                        nullptr, InstallTypeHandler, 0);
        pg::script::Finish(0);
        // Only what the page ends with counts here, not where each key found the focus.
        EXPECT_EQ(TranscriptWithoutFocus(), (std::vector<std::string>{
                                                "open\t114\tInstaller - Install Type",
                                                "end\t114\t" + std::to_string(c.checked),
                                                "exit\t0",
                                            }))
            << c.script;
    }
}

// In a message box the focus line names the focused button each key found: Yes first, then
// each move's; Space presses the one it found.
TEST_F(ScriptTest, KeysInAMessageBoxRecordItsFocusedButton) {
    // The box's ids are 6 for Yes and 7 for No. Tab finds 6 and moves to 7, Left finds 7 and moves
    // to 6, Shift+Tab finds 6 and wraps to 7, and Space presses 7, so the answer is No.
    WriteScript("click 11\nkey tab\nkey left\nkey shift+tab\nkey space\n");
    RunProgram();
    EXPECT_EQ(Transcript(),
              (std::vector<std::string>{"open\t1\tMain", "focus\tbox\t6", "focus\tbox\t7",
                                        "focus\tbox\t6", "focus\tbox\t7",
                                        "box\tWarning\tGo on?\tNo", "end\t1\t0", "exit\t0"}));
}

TEST_F(ScriptTest, AStepTheProgramNeverOffersFailsWithExitCode3) {
    WriteScript("click 11\nanswer Yes\nclick 99\n");
    // The steps before it keep the usual bound however slowly they run: the program shortens
    // the bound as page 3 comes up, before the step under test starts, so only that step waits
    // the short time.
    auto shortenOnThird = [](HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
                              CALLBACK -> INT_PTR {
        char caption[16];
        if (message == WM_INITDIALOG && GetWindowTextA(dialog, caption, 16) > 0 &&
            std::string(caption) == "Third")
            pg::script::SetStepBound(std::chrono::milliseconds(1000));
        return ProgramHandler(dialog, message, wParam, lParam);
    };
    EXPECT_EXIT(RunProgram({}, shortenOnThird), ::testing::ExitedWithCode(3),
                "line 3 'click 99': page 3 has no button 99 \\(waited 1 s\\)");
    auto lines = Transcript();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "exit\t3");
}

// The caller may give each step longer (or shorter) in whole seconds; a value that is not one
// leaves the bound as it was. The step starts as the program does: whichever way the page is
// when the bound passes (not up yet on a slow machine, or up without the button), the failure
// names the bound it waited.
TEST_F(ScriptTest, TheStepBoundComesFromTheEnvironmentWhenItIsAWholeNumberOfSeconds) {
    const struct {
        const char* value;
        const char* waited;
    } cases[] = {{"1", "1 s"}, {"0", "2 s"}, {"1x", "2 s"}, {"3601", "2 s"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        WriteScript("click 99\n");
        pg::script::SetStepBound(std::chrono::milliseconds(2000));
        setenv("PGSETUP_SCRIPT_STEP_SECONDS", c.value, 1);
        EXPECT_EXIT(RunProgram(), ::testing::ExitedWithCode(3),
                    std::string("line 1 'click 99': .* \\(waited ") + c.waited + "\\)");
        unsetenv("PGSETUP_SCRIPT_STEP_SECONDS");
    }
    pg::script::SetStepBound(std::chrono::milliseconds(30000));
}

TEST_F(ScriptTest, AStepLeftWhenTheProgramEndsFails) {
    // The last step is still waiting when No ends the program, so the run fails for that reason
    // and the message says so, in place of the seconds waited.
    WriteScript("click 11\nanswer No\nexpect-page 3\n");
    EXPECT_EXIT(RunProgram(), ::testing::ExitedWithCode(3),
                "line 3 'expect-page 3': no page is active \\(the program ended first\\)");
}

TEST_F(ScriptTest, ScreenshotsGoToTheView) {
    std::vector<std::string> shots;
    WriteScript("shot first.png\nkey enter\n");
    // The hook gets the file name as the script wrote it, and returns true to report that the
    // picture was taken. Without a hook, as in the second run, the same step fails.
    RunProgram([&](const std::string& file) {
        shots.push_back(file);
        return true;
    });
    EXPECT_EQ(shots, std::vector<std::string>{"first.png"});
    WriteScript("shot first.png\nkey enter\n");
    EXPECT_EXIT(RunProgram(), ::testing::ExitedWithCode(3),
                "line 1 'shot first.png': screenshots need the Qt view");
}

TEST_F(ScriptTest, AnUnreadableScriptFailsAtStart) {
    WriteScript("click 11\nfrobnicate\n");
    // Start reads the whole script before any dialog opens, so the bad second line fails the run
    // although the first is good.
    EXPECT_EXIT(pg::script::Start({}), ::testing::ExitedWithCode(3),
                "line 2 'frobnicate' is not a step");
    setenv("PGSETUP_SCRIPT", (dir_ / "missing.txt").c_str(), 1);
    EXPECT_EXIT(pg::script::Start({}), ::testing::ExitedWithCode(3), "cannot read");
}

TEST_F(ScriptTest, BrowsingAnswersTheFolderBrowser) {
    static std::string chosen;
    chosen = "(none)";
    Recorder::Get().Reset();
    WriteScript(
        "click 11\nbrowse C:\\Program Files\\My Folder\nclick 11\nbrowse cancel\nkey enter\n");
    pg::script::Start({});
    Recorder::Get().Reset([](HWND dialog, UINT message, WPARAM wParam, LPARAM) CALLBACK -> INT_PTR {
        if (message != WM_COMMAND) return 0;
        if (LOWORD(wParam) == kOk) PostQuitMessage(0);
        if (LOWORD(wParam) == kOther) {
            char buffer[MAX_PATH] = "C:\\";
            BROWSEINFOA info{dialog,  nullptr, buffer, "Select a folder", BIF_RETURNONLYFSDIRS,
                             nullptr, 0,       0};
            IMalloc* malloc = nullptr;
            SHGetMalloc(&malloc);
            LPITEMIDLIST item = SHBrowseForFolderA(&info);
            if (item) {
                char path[MAX_PATH];
                if (SHGetPathFromIDListA(item, path)) chosen = path;
                malloc->Free(item);
            } else {
                chosen += " cancelled";
            }
        }
        return 1;
    });
    DialogBoxParamA(TestInstance(), MAKEINTRESOURCEA(kMain), nullptr, Recorder::Proc, 0);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0)) DispatchMessageA(&msg);
    pg::script::Finish(0);
    EXPECT_EQ(chosen, "C:\\Program Files\\My Folder cancelled");
}

TEST(ScriptSteps, ParsesEveryStepAndNamesTheLineItCannotRead) {
    std::string error;
    auto steps = pg::script::ParseScript(
        "  # comment\nclick 1001\ntype 1003 C:\\Pelm #1 \nkey ALT+F4\nclose\nanswer OK\n"
        "browse /tmp/x y\nbrowse Cancel\nwait-text 1012 a\\nb\nexpect-page 106\nshot s.png\n"
        "keys C:\\Pelm\\Two  Blanks \n",
        error);
    ASSERT_TRUE(steps) << error;
    ASSERT_EQ(steps->size(), 11u);
    using K = pg::script::Step::Kind;
    EXPECT_EQ((*steps)[0].kind, K::Click);
    EXPECT_EQ((*steps)[0].id, 1001);
    EXPECT_EQ((*steps)[0].line, 2);
    EXPECT_EQ((*steps)[1].text, "C:\\Pelm #1 ");  // the rest of the line, as written
    EXPECT_EQ((*steps)[2].key, static_cast<int>(pg::ui::Key::AltF4));
    EXPECT_EQ((*steps)[4].id, IDOK);
    EXPECT_EQ((*steps)[5].text, "/tmp/x y");
    EXPECT_FALSE((*steps)[5].cancel);
    EXPECT_TRUE((*steps)[6].cancel);
    EXPECT_EQ((*steps)[7].text, "a\nb");
    EXPECT_EQ((*steps)[8].id, 106);
    EXPECT_EQ((*steps)[9].text, "s.png");
    EXPECT_EQ((*steps)[10].kind, K::Keys);
    EXPECT_EQ((*steps)[10].text, "C:\\Pelm\\Two  Blanks ");  // blanks are keys too

    const char* bad[] = {"click",  "click x1", "click 1 2",    "key f5",     "answer Maybe",
                         "browse", "shot",     "wait-text 12", "frobnicate", "type",
                         "key ab", "key alt+", "key alt+tab",  "key -",      "key shift+x",
                         "keys",   "keys a\tb"};
    for (const char* line : bad) {
        error.clear();
        EXPECT_FALSE(pg::script::ParseScript(std::string("click 1\n") + line + "\n", error))
            << line;
        EXPECT_EQ(error.rfind("line 2 '", 0), 0u) << error;
    }
}

TEST(ScriptSteps, KeysByNameAndLettersWithTheirCase) {
    struct Case {
        const char* line;
        pg::ui::Key key;
        char letter;
        bool alt;
    };
    using K = pg::ui::Key;
    // Names of keys are read in any case, but a letter keeps the case it was written in. In the
    // rows with a letter, K::Enter only fills the field and is not compared.
    const Case cases[] = {
        {"key Tab", K::Tab, 0, false},      {"key shift+tab", K::ShiftTab, 0, false},
        {"key SPACE", K::Space, 0, false},  {"key left", K::Left, 0, false},
        {"key right", K::Right, 0, false},  {"key up", K::Up, 0, false},
        {"key down", K::Down, 0, false},    {"key esc", K::Escape, 0, false},
        {"key n", K::Enter, 'n', false},    {"key N", K::Enter, 'N', false},
        {"key alt+p", K::Enter, 'p', true}, {"key Alt+7", K::Enter, '7', true},
    };
    for (const Case& c : cases) {
        std::string error;
        auto steps = pg::script::ParseScript(std::string(c.line) + "\n", error);
        ASSERT_TRUE(steps && steps->size() == 1) << c.line << ": " << error;
        const auto& step = steps->front();
        EXPECT_EQ(step.letter, c.letter) << c.line;
        EXPECT_EQ(step.alt, c.alt) << c.line;
        if (!c.letter) {
            EXPECT_EQ(step.key, static_cast<int>(c.key)) << c.line;
        }
    }
}

TEST(Transcript, FieldsAreTabSeparatedWithLineBreaksEscaped) {
    // Line breaks and tabs inside a field are escaped, so that an event stays on one line and a
    // raw tab only separates fields. A backslash is written as it is, and an empty last field
    // still leaves its tab.
    EXPECT_EQ(pg::script::TranscriptLine({"text", {"108", "1012", "a\nb\nc"}}),
              "text\t108\t1012\ta\\nb\\nc");
    EXPECT_EQ(pg::script::TranscriptLine({"exit", {"0"}}), "exit\t0");
    EXPECT_EQ(pg::script::TranscriptLine({"text", {"106", "1003", "C:\\a\tb"}}),
              "text\t106\t1003\tC:\\a\\tb");
    EXPECT_EQ(pg::script::TranscriptLine({"open", {"108", ""}}), "open\t108\t");
}

}  // namespace
