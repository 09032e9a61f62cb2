// The completion phase: the failure questions in order, the rollback on a No, and the commit
// with the fonts folder, the three shortcuts, the uninstall file and the saved folder.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "engine/globals.h"
#include "engine/install_run.h"
#include "platform/testing.h"
#include "platform/ui/host.h"
#include "platform/win32.h"
#include "tests/completion/answered_boxes.h"
#include "tests/completion/completion_support.h"
#include "tests/support/machine_fixture.h"
#include "wizard/resources.h"

namespace pg::test {
namespace {

using namespace std::chrono_literals;

const char kTarget[] = "C:\\Program Files\\Pelm\\Pageglow";
const char kFonts[] = "C:\\WINDOWS\\Fonts";
// The group folder expected while g_isNT is 0; the NT test expects a different one under All
// Users.
const std::string kGroup = "C:\\WINDOWS\\Start Menu\\Programs\\Pelm PageGlow";

// The questions are compared character for character with what the box shows, so line breaks
// count, as does the space before the second break in the DLL text.
const std::string kFilesQuestion =
    "One or more files failed to be copied,\nThe program may not run without these files,\ndo "
    "you want to continue with install?";
const std::string kDllsQuestion =
    "One or more DLL's failed to be installed properly.\nThe program will probably not be able "
    "to function without these files, \ndo you want to continue with install?";
const std::string kFontsQuestion =
    "One or more fonts failed to be installed properly.\nThe program will probably still be able "
    "to function,\ndo you want to continue with install?";
const std::string kUninstallWarning =
    "Couldn't create uninstall file, you will have to uninstall program by hand.";

// Returns markers in angle brackets in place of a path, so a failed comparison shows whether the
// key or only its value is absent. ExpectUndone relies on "<no key>": a rolled back run must not
// even have created the key.
std::string SavedInstallDir() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Pelm\\Pageglow\\Startup", 0, KEY_QUERY_VALUE,
                      &key) != ERROR_SUCCESS)
        return "<no key>";
    char data[300] = {};
    // In and out: the call reads the buffer's capacity from it and writes back the length of the
    // value.
    DWORD size = sizeof(data);
    DWORD type = 0;
    LONG status =
        RegQueryValueExA(key, "InstallDir", nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return "<no value>";
    return std::string(data);
}

class CompletionTestFixture : public MachineTest {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        std::snprintf(g_targetDir, sizeof(g_targetDir), "%s", kTarget);
        // Selects the per-user Start Menu group that kGroup names. It is set for each test because
        // the NT test changes this global.
        g_isNT = 0;
        MakeHostDirs(host(kTarget));
        // What the copy phase made and recorded: a folder and a file in it.
        MakeHostDirs(host(std::string(kTarget) + "\\Samples"));
        WriteHostFile(host(std::string(kTarget) + "\\Samples\\a.gif"), "GIF89a");
        // The folder is pushed before the file in it. Since the newest entry comes first, an undo
        // removes a.gif before Samples, which must be empty by then, and the uninstall file lists
        // them in that same order.
        journal.Push(JOURNAL_DIRECTORY, std::string(kTarget) + "\\Samples");
        journal.Push(JOURNAL_FILE, std::string(kTarget) + "\\Samples\\a.gif");
    }
    void TearDown() override {
        // The counters are checked on the failing paths too, since the fixture runs this after
        // each test: a COM object, registry key or file handle left open by a rollback shows up
        // here.
        EXPECT_EQ(pg::counters::LiveComObjects(), 0);
        EXPECT_EQ(pg::counters::OpenKeys(), 0);
        EXPECT_EQ(pg::counters::OpenFileHandles(), 0);
        // g_targetDir is a global that outlives the test, so the default is put back for whatever
        // runs next in this process.
        std::snprintf(g_targetDir, sizeof(g_targetDir), "%s", kDefaultTargetDir);
        MachineTest::TearDown();
    }

    // Passes the address of the journal's head, because the run pushes entries of its own and
    // moves the head back down to the sentinel. The null first argument means there is no page.
    int Complete(EventLog& log, int files, int dlls, int fonts, const std::vector<int>& answers) {
        return RunAnswering(log, answers, [&] {
            return CompleteInstall(nullptr, kTarget, kFonts, &journal.head, files, dlls, fonts);
        });
    }

    void ExpectCommitted() {
        const std::string target = kTarget;
        // The file mirrors the journal from newest to oldest: the links in reverse order of their
        // making, then the group folder that had to exist before them, then what SetUp recorded.
        // "1 " marks a file and "2 " a folder.
        EXPECT_EQ(ReadHostFile(host(target + "\\PG.UNI")),
                  "<UnInstall Infomation>\r\n"
                  "1 " +
                      kGroup +
                      "\\Readme File.lnk\r\n"
                      "1 " +
                      kGroup +
                      "\\PageGlow UnInstall.lnk\r\n"
                      "1 " +
                      kGroup +
                      "\\PageGlow.lnk\r\n"
                      "2 " +
                      kGroup +
                      "\r\n"
                      "1 " +
                      target +
                      "\\Samples\\a.gif\r\n"
                      "2 " +
                      target + "\\Samples\r\n");
        EXPECT_TRUE(journal.AtSentinel());
        // The links are read back by an outside program, so a link that only the platform layer
        // under test could understand would not pass.
        EXPECT_EQ(LinkTargetByReader(host(kGroup + "\\PageGlow.lnk")), target + "\\PageGlow.exe");
        EXPECT_EQ(LinkTargetByReader(host(kGroup + "\\PageGlow UnInstall.lnk")),
                  target + "\\UnInstall.exe");
        EXPECT_EQ(LinkTargetByReader(host(kGroup + "\\Readme File.lnk")), target + "\\Readme.txt");
        EXPECT_TRUE(HostExists(host(target + "\\Samples\\a.gif")));
        EXPECT_EQ(SavedInstallDir(), target);
    }

    void ExpectUndone() {
        EXPECT_TRUE(journal.AtSentinel());
        // The check on the folder covers a.gif as well, as the file cannot exist without it.
        EXPECT_FALSE(HostExists(host(std::string(kTarget) + "\\Samples")));
        EXPECT_TRUE(HostExists(host(kTarget)));  // the target folder itself was not recorded
        EXPECT_FALSE(HostExists(host(std::string(kTarget) + "\\PG.UNI")));
        EXPECT_FALSE(HostExists(host(kGroup)));
        EXPECT_EQ(SavedInstallDir(), "<no key>");
    }

    RunJournal journal;
};

// The cases of this fixture run on both stacks.
class CompletionTest : public pg::test::OnBothStacksOf<CompletionTestFixture> {};

// The request to show the fonts folder. It appears in the expected events only for runs that
// commit.
const Event kShellEvent = {"shell", "explore", kFonts};

Event Box(const std::string& text, const char* button) {
    return {"box", "Warning", text, button};
}

// Each combination of failure classes and answers: which questions come, in which order,
// and how the run ends.
struct OutcomeCase {
    const char* name;
    int files, dlls, fonts;
    // One button for each box that is expected, so its length matches the number of "box" entries
    // in events.
    std::vector<int> answers;
    std::vector<Event> events;  // boxes and shell requests, in order
    // 1 when the run commits, 0 when a No led to the rollback; the test picks its closing checks
    // by this value.
    int result;
};
void PrintTo(const OutcomeCase& c, std::ostream* os) {
    *os << c.name;
}

class OutcomeTest : public CompletionTestFixture,
                    public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(OutcomeTest, AsksInOrderAndCommitsOrUndoes) {
    const OutcomeCase& c = GetParam();
    // Must exist before the run starts, as it records only what happens while its listener is set.
    EventLog log;
    EXPECT_EQ(Complete(log, c.files, c.dlls, c.fonts, c.answers), c.result);
    // Comparing the whole list also proves absence: a question for a class whose count is 0, or a
    // shell request after a No, would make it differ.
    EXPECT_EQ(log.Taken(), c.events);
    if (c.result == 1)
        ExpectCommitted();
    else
        ExpectUndone();
}

// The first No ends the questions. FilesNo sets all three counts to 1 yet expects a single box,
// while DllsOnlyNo shows that a class with count 0 is skipped and the next one is asked about
// directly.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, OutcomeTest,
    ::testing::Values(
        OutcomeCase{"NoClassSet", 0, 0, 0, {}, {kShellEvent}, 1},
        OutcomeCase{"FilesNo", 1, 1, 1, {IDNO}, {Box(kFilesQuestion, "No")}, 0},
        OutcomeCase{"FilesYesDllsNo",
                    1,
                    1,
                    1,
                    {IDYES, IDNO},
                    {Box(kFilesQuestion, "Yes"), Box(kDllsQuestion, "No")},
                    0},
        OutcomeCase{
            "FilesYesDllsYesFontsNo",
            1,
            1,
            1,
            {IDYES, IDYES, IDNO},
            {Box(kFilesQuestion, "Yes"), Box(kDllsQuestion, "Yes"), Box(kFontsQuestion, "No")},
            0},
        OutcomeCase{"DllsOnlyNo", 0, 1, 0, {IDNO}, {Box(kDllsQuestion, "No")}, 0},
        OutcomeCase{"FontsOnlyNo", 0, 0, 1, {IDNO}, {Box(kFontsQuestion, "No")}, 0},
        OutcomeCase{"AllYes",
                    1,
                    1,
                    1,
                    {IDYES, IDYES, IDYES},
                    {Box(kFilesQuestion, "Yes"), Box(kDllsQuestion, "Yes"),
                     Box(kFontsQuestion, "Yes"), kShellEvent},
                    1},
        OutcomeCase{"FontsYes", 0, 0, 1, {IDYES}, {Box(kFontsQuestion, "Yes"), kShellEvent}, 1}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_P(CompletionTest, AnUninstallFileThatCannotBeWrittenIsWarnedAboutAndTheRunGoesOn) {
    const std::string uni = std::string(kTarget) + "\\PG.UNI";
    WriteHostFile(host(uni), "<UnInstall Infomation>\r\n");
    ASSERT_TRUE(SetFileAttributesA(uni.c_str(), FILE_ATTRIBUTE_READONLY));
    EventLog log;
    EXPECT_EQ(Complete(log, 0, 0, 0, {IDOK}), 1);
    EXPECT_EQ(log.Taken(), (std::vector<Event>{kShellEvent, Box(kUninstallWarning, "OK")}));
    EXPECT_EQ(ReadHostFile(host(uni)), "<UnInstall Infomation>\r\n");
    EXPECT_EQ(SavedInstallDir(), kTarget);
    // The changes stand; only the journal's memory is let go.
    EXPECT_TRUE(journal.AtSentinel());
    EXPECT_TRUE(HostExists(host(kGroup + "\\Readme File.lnk")));
    EXPECT_TRUE(HostExists(host(std::string(kTarget) + "\\Samples\\a.gif")));
}

TEST_P(CompletionTest, OnNTTheShortcutsGoToTheAllUsersGroup) {
    g_isNT = 1;
    EventLog log;
    EXPECT_EQ(Complete(log, 0, 0, 0, {}), 1);
    const std::string common = "C:\\WINDOWS\\All Users\\Start Menu\\Programs\\Pelm PageGlow";
    EXPECT_EQ(LinkTargetByReader(host(common + "\\PageGlow.lnk")),
              std::string(kTarget) + "\\PageGlow.exe");
    EXPECT_FALSE(HostExists(host(kGroup)));
    std::string uni = ReadHostFile(host(std::string(kTarget) + "\\PG.UNI"));
    EXPECT_NE(uni.find("1 " + common + "\\Readme File.lnk\r\n"), std::string::npos);
    EXPECT_NE(uni.find("2 " + common + "\r\n"), std::string::npos);
}

TEST_P(CompletionTest, AShortcutThatCannotBeMadeStopsNothing) {
    // The group's name is taken by a file: no shortcut, no message, the rest goes on.
    WriteHostFile(host(kGroup), "");
    EventLog log;
    EXPECT_EQ(Complete(log, 0, 0, 0, {}), 1);
    EXPECT_EQ(log.Taken(), (std::vector<Event>{kShellEvent}));
    EXPECT_EQ(ReadHostFile(host(std::string(kTarget) + "\\PG.UNI")),
              "<UnInstall Infomation>\r\n"
              "1 " +
                  std::string(kTarget) +
                  "\\Samples\\a.gif\r\n"
                  "2 " +
                  std::string(kTarget) + "\\Samples\r\n");
    EXPECT_EQ(SavedInstallDir(), kTarget);
}

// On the progress page itself: the two lines show the phase's texts in order, and the
// questions are owned by the page.
struct PageRun {
    // Points at the head pointer and not at an entry, so one case can pass the address of a null
    // head to stand for a run without a journal.
    JournalEntry** head;
    int files, dlls, fonts;
    std::thread worker;
};

INT_PTR CALLBACK TestProgressProc(HWND page, UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_INITDIALOG) return 0;
    auto* run = reinterpret_cast<PageRun*>(lParam);
    run->worker = std::thread([page, run] {
        EndDialog(page, CompleteInstall(page, kTarget, kFonts, run->head, run->files, run->dlls,
                                        run->fonts));
    });
    return 1;
}

class LineTexts {
  public:
    LineTexts() {
        pg::ui::SetEventListener([this](const pg::ui::Event& event) {
            // A text event carries the dialog's template id, the control id and the new text, in
            // that order. Texts of other dialogs, such as message boxes, are dropped here.
            if (event.kind != "text" || event.fields[0] != std::to_string(IDD_PROGRESS)) return;
            std::lock_guard lock(mutex_);
            if (event.fields[1] == std::to_string(IDC_ACTIONLINE))
                action_.push_back(event.fields[2]);
            if (event.fields[1] == std::to_string(IDC_STATUSLINE))
                status_.push_back(event.fields[2]);
        });
    }
    ~LineTexts() { pg::ui::SetEventListener(nullptr); }
    std::vector<std::string> Action() {
        std::lock_guard lock(mutex_);
        return action_;
    }
    std::vector<std::string> Status() {
        std::lock_guard lock(mutex_);
        return status_;
    }

  private:
    std::mutex mutex_;
    // Two separate lists, so the order is checked within each line but not between the two.
    std::vector<std::string> action_, status_;
};

struct PageCase {
    const char* name;
    bool nullJournal;  // a run that records nothing: its rollback reports failure
    int files, dlls, fonts;
    std::vector<int> answers;
    std::vector<std::string> action, status;
    INT_PTR result;
};
void PrintTo(const PageCase& c, std::ostream* os) {
    *os << c.name;
}

class ProgressPageTest : public CompletionTestFixture,
                         public ::testing::WithParamInterface<PageCase> {};

TEST_P(ProgressPageTest, LinesShowThePhaseAndBoxesBelongToThePage) {
    const PageCase& c = GetParam();
    LineTexts lines;
    JournalEntry* none = nullptr;
    PageRun run{c.nullJournal ? &none : &journal.head, c.files, c.dlls, c.fonts, {}};
    // Neither a result of the run nor the -1 that DialogBoxParamA gives on failure, so an unset
    // result is recognisable.
    INT_PTR result = -2;
    std::thread ui([&] {
        result =
            DialogBoxParamA(InstanceOfResources(&g_resourceTable), MAKEINTRESOURCEA(IDD_PROGRESS),
                            nullptr, TestProgressProc, reinterpret_cast<LPARAM>(&run));
    });
    // Empty until the first box is up; afterwards it holds the view taken during the latest
    // question.
    std::optional<pg::ui::WindowView> page;
    for (int answer : c.answers) {
        std::uint64_t seen = pg::ui::Generation();
        auto box = pg::ui::ActiveWindow();
        while (!box || box->kind != pg::ui::WindowKind::MessageBox ||
               (page && box->hwnd == page->hwnd)) {
            // The returned generation becomes the starting point of the next wait.
            seen = pg::ui::WaitForChange(seen, 30s);
            box = pg::ui::ActiveWindow();
        }
        // Taken while the question is still open, because the owner's disabled state checked below
        // lasts only that long.
        for (const auto& w : pg::ui::Snapshot())
            if (w.kind == pg::ui::WindowKind::Dialog && w.templateId == IDD_PROGRESS) page = w;
        ASSERT_TRUE(page);
        EXPECT_EQ(box->owner, page->hwnd);
        EXPECT_FALSE(page->enabled);  // the page cannot be used while a question is up
        EXPECT_TRUE(pg::ui::AnswerBox(box->hwnd, answer));
        // Wait until this box is gone before looking for the next.
        HWND answered = box->hwnd;
        // Without this wait the next round could find the same box still active and answer it a
        // second time.
        for (;;) {
            seen = pg::ui::Generation();
            bool up = false;
            for (const auto& w : pg::ui::Snapshot()) up = up || w.hwnd == answered;
            if (!up) break;
            pg::ui::WaitForChange(seen, 30s);
        }
    }
    // The dialog thread is joined first because it is the one that assigns run.worker; only after
    // that is it certain that the thread object is set.
    ui.join();
    run.worker.join();
    EXPECT_EQ(result, c.result);
    std::vector<std::string> action = lines.Action(), status = lines.Status();
    EXPECT_EQ(action, c.action);
    EXPECT_EQ(status, c.status);
}

// In the Commit case the action line stays on "Adding shortcut" while the status line goes through
// the three link names. A No leaves "Undoing changes", and with a null journal the failed rollback
// adds "Couldn't undo changes", though the result is still 0.
INSTANTIATE_TEST_SUITE_P(
    Lines, ProgressPageTest,
    ::testing::Values(
        PageCase{
            "Commit",
            false,
            0,
            0,
            0,
            {},
            {" ", "Adding shortcut", " ", "Creating uninstall file", " "},
            {" ", " ", "Adding fonts to registry", "Pageglow", "Uninstaller", "Readme", " ", " "},
            1},
        PageCase{"FilesYesFontsNo", false, 1, 0, 1, {IDYES, IDNO}, {"Undoing changes"}, {" "}, 0},
        PageCase{"RollbackWithoutJournal",
                 true,
                 0,
                 1,
                 0,
                 {IDNO},
                 {"Undoing changes", "Couldn't undo changes"},
                 {" "},
                 0}),
    [](const auto& p) { return std::string(p.param.name); });

PG_ON_BOTH_STACKS(CompletionTest);

}  // namespace
}  // namespace pg::test
