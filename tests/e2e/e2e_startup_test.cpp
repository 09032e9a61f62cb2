// Start-up and the page switcher inside the test process: the installer's own folder, the
// failure to find it, page placement and page ids that open nothing. WinMain runs on a thread
// of its own, as the user-interface thread, and the test acts through the model as a person.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "engine/globals.h"
#include "platform/files/machine.h"
#include "platform/testing.h"
#include "platform/ui/host.h"
#include "platform/win32.h"
#include "tests/support/machine_fixture.h"
#include "wizard/resources.h"
#include "wizard/startup.h"

namespace fs = std::filesystem;

namespace {

// Every model event while the test runs.
class EventLog {
  public:
    // The listener holds a pointer to this object, so the log has to stay in place while it is
    // registered. Create it before the action whose events are wanted; earlier ones are not
    // recorded.
    EventLog() {
        pg::ui::SetEventListener([this](const pg::ui::Event& e) {
            std::lock_guard lock(mutex_);
            events_.push_back(e);
        });
    }
    // Takes the listener away before the members are destroyed, or a later event would be written
    // into a dead object.
    ~EventLog() { pg::ui::SetEventListener({}); }
    // Gives each event as its kind and fields joined by bars, such as "end|101|0", so a whole run
    // can be compared as a list of strings. The result is a copy, made under the lock.
    std::vector<std::string> Lines() {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (const auto& e : events_) {
            std::string line = e.kind;
            for (const auto& f : e.fields) line += "|" + f;
            out.push_back(line);
        }
        return out;
    }

  private:
    // Guards events_, which is filled from the thread that raises an event while the test thread
    // may be reading it.
    std::mutex mutex_;
    std::vector<pg::ui::Event> events_;
};

// Waits until the model shows what the predicate asks for; a generous limit turns a hang into
// a failure.
std::optional<pg::ui::WindowView> WaitForActive(
    const std::function<bool(const pg::ui::WindowView&)>& wanted) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Read before the first look at the window. A change that comes between the look and the wait
    // then makes the generation differ from the one seen, and is not slept through.
    std::uint64_t seen = pg::ui::Generation();
    for (;;) {
        auto active = pg::ui::ActiveWindow();
        // Matching is not enough: the window must also have settled before the test acts on it.
        if (active && wanted(*active) && pg::ui::Settled(active->hwnd)) return active;
        // Checked after the look, so a state reached just at the limit still counts. With waits of
        // at most half a second, a hang is reported soon after the 30 seconds.
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        seen = pg::ui::WaitForChange(seen, std::chrono::milliseconds(500));
    }
}

// Makes the predicate for WaitForActive. The id is captured by value because the predicate
// outlives this call.
auto Page(int id) {
    return [id](const pg::ui::WindowView& w) {
        return w.kind == pg::ui::WindowKind::Dialog && w.templateId == id;
    };
}

class e2e_startup : public pg::test::OnBothStacksOf<pg::test::MachineTest> {
  protected:
    void SetUp() override {
        MachineTest::SetUp();
        // The target folder is a global of this process, so what an earlier test or run left in it
        // must be replaced before the pages read it.
        std::strcpy(g_targetDir, kDefaultTargetDir);
    }
    // WinMain blocks until the wizard ends, so it needs a thread of its own while the test clicks
    // and answers. Faults and the event log must be set up before this call to take effect from
    // the start.
    void StartWinMain() {
        ui_ = std::thread([this] {
            exitCode_ = WinMain(InstanceOfResources(&g_resourceTable), nullptr,
                                const_cast<char*>(""), SW_SHOWDEFAULT);
        });
    }
    int JoinWinMain() {
        // The join also makes it sound to read exitCode_, which the other thread writes without a
        // lock.
        ui_.join();
        return exitCode_;
    }

  private:
    std::thread ui_;
    int exitCode_ = -1;
};

TEST_P(e2e_startup, InstallerDirIsTheProgramsFolderWithoutASeparatorAtTheEnd) {
    char buffer[kPathSize];
    // Filled with a visible character so that the end of the string must come from GetInstallerDir
    // and not from zeros that happened to be there.
    std::memset(buffer, 'x', sizeof buffer);
    ASSERT_EQ(GetInstallerDir(buffer, kPathSize - 1), 1);
    std::string expected = pg::machine::InstallerPath();
    // Cuts at the last backslash, which drops the file name and the separator with it:
    // "C:\A\B.EXE" would become "C:\A".
    expected.resize(expected.rfind('\\'));
    EXPECT_EQ(std::string(buffer), expected);
    // Checks the folder against the real one: mapped back to the host, it must be where the
    // running test program lies.
    EXPECT_EQ(pg::machine::ToHost(expected + "\\x"),
              fs::read_symlink("/proc/self/exe").parent_path().string() + "/x");
}

TEST_P(e2e_startup, InstallerDirFailsWhenTheProgramsPathCannotBeHadWhole) {
    char buffer[kPathSize];
    // Fails the first call alone, so the second GetInstallerDir below gets a real path and fails
    // for its size.
    pg::faults::FailNth("GetModuleFileNameA", 1);
    EXPECT_EQ(GetInstallerDir(buffer, kPathSize - 1), 0);

    // A buffer too small for the path would give a cut, wrong folder: refused, and nothing is
    // written past the size given.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(GetInstallerDir(buffer, 6), 0);
    // A size of 6 allows bytes 0 to 5 to be written; from index 6 on the filler must be intact.
    for (std::size_t i = 6; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], 'x') << i;
}

TEST_P(e2e_startup, WithoutItsFolderStartUpShowsError2AndEndsAtTheFirstPage) {
    EventLog log;
    pg::faults::FailNth("GetModuleFileNameA", 1);
    StartWinMain();
    auto box = WaitForActive(
        [](const pg::ui::WindowView& w) { return w.kind == pg::ui::WindowKind::MessageBox; });
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->caption, "Error");
    EXPECT_EQ(box->boxText, "Error 2 - Could not read find current directory");
    ASSERT_TRUE(pg::ui::AnswerBox(box->hwnd, IDOK));
    EXPECT_EQ(JoinWinMain(), 0);
    // The pending quit ends the Welcome page as soon as its wait begins.
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                               "box|Error|Error 2 - Could not read find current directory|OK",
                               "open|101|Installer - Welcome", "end|101|0"}));
    EXPECT_FALSE(pg::test::HostExists(host(kDefaultTargetDir)));
}

TEST_P(e2e_startup, PagesSitAThirdOfTheWayDownAndOnlyWelcomeStaysOnTop) {
    StartWinMain();
    auto welcome = WaitForActive(Page(IDD_WELCOME));
    ASSERT_TRUE(welcome.has_value());
    EXPECT_EQ(welcome->x, (1024 - welcome->clientWidth) / 2);
    // The space above is half of the space below. On the 768-line screen a client area 300 high
    // would start at (768 - 300) / 3 = 156.
    EXPECT_EQ(welcome->y, (768 - welcome->clientHeight) / 3);
    EXPECT_TRUE(welcome->topmost);

    ASSERT_TRUE(pg::ui::Click(GetDlgItem(welcome->hwnd, IDC_NEXT)));
    auto target = WaitForActive(Page(IDD_TARGET));
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->x, (1024 - target->clientWidth) / 2);
    EXPECT_EQ(target->y, (768 - target->clientHeight) / 3);
    EXPECT_FALSE(target->topmost);
    // The Welcome page was ended, not hidden: one page at a time.
    EXPECT_FALSE(pg::ui::Snapshot().empty());
    // An ended page may still be listed, so the visible windows are the ones that count.
    for (const auto& w : pg::ui::Snapshot()) {
        if (w.visible) {
            EXPECT_EQ(w.templateId, IDD_TARGET);
        }
    }

    ASSERT_TRUE(pg::ui::CloseBox(target->hwnd));
    EXPECT_EQ(JoinWinMain(), 0);
    for (const auto& w : pg::ui::Snapshot()) EXPECT_FALSE(w.visible) << w.templateId;
}

TEST_P(e2e_startup, BrowseOpensTheShellsBrowserFromProgramFilesOwnedByThePage) {
    StartWinMain();
    auto welcome = WaitForActive(Page(IDD_WELCOME));
    ASSERT_TRUE(welcome.has_value());
    ASSERT_TRUE(pg::ui::Click(GetDlgItem(welcome->hwnd, IDC_NEXT)));
    auto target = WaitForActive(Page(IDD_TARGET));
    ASSERT_TRUE(target.has_value());
    ASSERT_TRUE(pg::ui::Click(GetDlgItem(target->hwnd, IDC_BROWSE)));
    auto browser = WaitForActive(
        [](const pg::ui::WindowView& w) { return w.kind == pg::ui::WindowKind::FolderBrowser; });
    ASSERT_TRUE(browser.has_value());
    EXPECT_EQ(browser->browseTitle, "Select a folder");
    EXPECT_EQ(browser->browseInitial, "C:\\Program Files\\");
    // The browser must belong to the page it was opened from.
    EXPECT_EQ(browser->owner, target->hwnd);
    // No folder given means cancel, so the field and the setting checked below must both keep the
    // default.
    ASSERT_TRUE(pg::ui::AnswerBrowse(browser->hwnd, std::nullopt));

    // Target folder has to become the active window again before its field is read.
    target = WaitForActive(Page(IDD_TARGET));
    ASSERT_TRUE(target.has_value());
    char field[kPathSize] = {};
    GetWindowTextA(GetDlgItem(target->hwnd, IDC_TARGETDIR), field, kPathSize);
    EXPECT_STREQ(field, kDefaultTargetDir);
    EXPECT_STREQ(g_targetDir, kDefaultTargetDir);
    ASSERT_TRUE(pg::ui::CloseBox(target->hwnd));
    EXPECT_EQ(JoinWinMain(), 0);
}

TEST_P(e2e_startup, ShowPageToAnyOtherIdOpensNothing) {
    EventLog log;
    // Called on the test's own thread, without WinMain, so a page that did open would hold the
    // test up here. Page 109 does exist and ends a whole install, but it is not opened through
    // ShowPage.
    for (int id : {0, 102, 109, 113, 114, 115}) ShowPage(nullptr, id);
    EXPECT_TRUE(pg::ui::Snapshot().empty());
    EXPECT_TRUE(log.Lines().empty());
}

PG_ON_BOTH_STACKS(e2e_startup);

}  // namespace
