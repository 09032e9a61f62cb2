// A shot shows the view as it has settled on the model's state, so that the same script always
// gives the same picture: the window the model has active is active in Qt too, with its
// focused control drawn with the focus, and a change the model made before the shot was
// asked is in it.
#include <QApplication>
#include <QDir>
#include <QImage>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <utility>

#include "tests/qt/view_fixture.h"

namespace pg::test {
namespace {

class QtShotTest : public QtViewTest {
  protected:
    void TearDown() override {
        if (page_) EndOpenDialog(page_);
        QtViewTest::TearDown();
    }

    // Opens the test page and waits on the model alone, so that the view has not drawn
    // the page yet: the Qt thread's events wait meanwhile.
    void OpenUnseen() {
        RunOnUiThread([this] {
            dialogResult_ =
                DialogBoxParamA(InstanceOfResources(&kTestResources), MAKEINTRESOURCEA(kTestDialog),
                                nullptr, RecordingDlgProc, 0);
        });
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::uint64_t seen = pg::ui::WindowGeneration();
        while (std::chrono::steady_clock::now() < until) {
            auto active = pg::ui::ActiveWindow();
            if (active && active->templateId == kTestDialog && pg::ui::Settled(active->hwnd)) {
                page_ = active->hwnd;
                return;
            }
            seen = pg::ui::WaitForWindowChange(seen, std::chrono::seconds(1));
        }
    }

    // The screen once Qt has taken the activation and given the focus to the control the
    // model has it on.
    QImage SettledScreen(HWND window, int focusId) {
        EXPECT_TRUE(WaitUntil([&] {
            QWidget* widget = view().WindowWidget(window);
            QWidget* focus = view().ControlWidget(GetDlgItem(window, focusId));
            return widget && focus && QApplication::activeWindow() == widget && focus->hasFocus();
        }));
        return view().ScreenImage();
    }
    QImage SettledScreen() { return SettledScreen(page_, kTestNext); }

    HWND page_ = nullptr;
};

// The activation the view asks Qt for comes as an event after the page is shown; until it
// has come no control has the focus, and a shot taken at once drew Next without its focus
// rectangle although the model has the focus on it. Asked on the Qt thread itself or from
// another (the scripted user's), the shot waits for it.
TEST_F(QtShotTest, AShotAskedAsThePageAppearsShowsTheFocusThePageHas) {
    QDir().mkpath(QString::fromStdString(BuildDir()) + QStringLiteral("/test-pictures/qt"));
    for (const bool fromScript : {false, true}) {
        SCOPED_TRACE(fromScript ? "from another thread" : "on the Qt thread");
        OpenUnseen();
        ASSERT_NE(page_, nullptr);
        const std::string path = BuildDir() + (fromScript ? "/test-pictures/qt/shot_script.png"
                                                          : "/test-pictures/qt/shot_qt.png");
        std::remove(path.c_str());
        if (fromScript) {
            std::atomic<int> saved{-1};
            std::thread script([&] { saved = view().ShotHook()(path) ? 1 : 0; });
            EXPECT_TRUE(WaitUntil([&] { return saved.load() >= 0; }));
            script.join();
            EXPECT_EQ(saved.load(), 1);
        } else {
            EXPECT_TRUE(view().ShotHook()(path));
        }
        const QImage shot(QString::fromStdString(path));
        ASSERT_FALSE(shot.isNull());
        const QImage settled = SettledScreen();
        EXPECT_TRUE(shot == settled.convertToFormat(shot.format()))
            << "the shot differs from the settled screen: see " << path;
        EndOpenDialog(page_);
        page_ = nullptr;
    }
}

// Calls 'action' on the Qt thread when the page's window is first hidden: inside the view's
// reconcile, after its snapshot of the model and before the shots waiting are taken.
class OnHidden : public QObject {
  public:
    OnHidden(std::function<QWidget*()> window, std::function<void()> action)
        : window_(std::move(window)), action_(std::move(action)) {
        qApp->installEventFilter(this);
    }
    ~OnHidden() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide && action_ && watched == window_()) {
            std::exchange(action_, nullptr)();
        }
        return false;
    }

  private:
    std::function<QWidget*()> window_;
    std::function<void()> action_;
};

// A shot asked while the view brings its windows in line with a snapshot may come after a
// change the snapshot has not seen (the scripted user asks once the model shows what it
// waited for): it is taken with the next snapshot, not with this one. Before, with the
// snapshot taken between one page hidden and the next one up, as between two pages of a run,
// the shot was taken at once (no window was active, no activation to wait for) and showed
// neither page.
TEST_F(QtShotTest, AShotAskedWhileTheViewDrawsShowsTheChangesBeforeIt) {
    QDir().mkpath(QString::fromStdString(BuildDir()) + QStringLiteral("/test-pictures/qt"));
    const std::string path = BuildDir() + "/test-pictures/qt/shot_during_draw.png";
    std::remove(path.c_str());
    OpenUnseen();
    ASSERT_NE(page_, nullptr);
    (void)SettledScreen();
    std::thread script;
    std::thread secondUi;
    std::atomic<int> saved{-1};
    HWND second = nullptr;
    {
        OnHidden hold(
            [&] { return view().WindowWidget(page_); },
            [&] {
                // The next page comes up on a thread of its own, seen by the model
                // alone; then the shot is asked.
                secondUi = std::thread([] {
                    DialogBoxParamA(InstanceOfResources(&kTestResources),
                                    MAKEINTRESOURCEA(kSecondDialog), nullptr, RecordingDlgProc, 0);
                });
                std::uint64_t seen = pg::ui::WindowGeneration();
                for (int i = 0; i < 100 && second == nullptr; ++i) {
                    auto active = pg::ui::ActiveWindow();
                    if (active && active->templateId == kSecondDialog &&
                        pg::ui::Settled(active->hwnd))
                        second = active->hwnd;
                    else
                        seen = pg::ui::WaitForWindowChange(seen, std::chrono::milliseconds(100));
                }
                script = std::thread([&] { saved = view().ShotHook()(path) ? 1 : 0; });
                // Held until the shot is asked, without a clock.
                while (view().ShotsWaiting() == 0 && saved.load() < 0) std::this_thread::yield();
            });
        ShowWindow(page_, SW_HIDE);
        EXPECT_TRUE(WaitUntil([&] { return saved.load() >= 0; }));
    }
    ASSERT_TRUE(script.joinable());
    script.join();
    EXPECT_EQ(saved.load(), 1);
    EXPECT_NE(second, nullptr);
    if (second != nullptr) {
        const QImage shot(QString::fromStdString(path));
        EXPECT_TRUE(shot == SettledScreen(second, IDOK).convertToFormat(shot.format()))
            << "the shot differs from the settled screen: see " << path;
        EndDialog(second, 0);
    }
    if (secondUi.joinable()) secondUi.join();
}

}  // namespace
}  // namespace pg::test
