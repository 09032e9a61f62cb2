// A worker's progress comes far faster than a screen can show it: the view draws frames, at
// most about sixty a second, yet the last text of a burst is always drawn and a window that
// comes up right after it is shown at once. The same holds with frame limiting switched off.
// The program's thread ends the loop with the last of its changes drawn.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>

#include <chrono>
#include <functional>
#include <future>

#include "tests/qt/view_fixture.h"

namespace pg::test {
namespace {

// Waits in a real event loop, as the program's view runs: the view wakes the moment the model
// changes (QTest::qWaitFor would sleep between its looks and hide the wake-ups).
bool WaitInLoop(const std::function<bool()>& pred) {
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QTimer look;
    look.setInterval(1);
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (pred() || clock.elapsed() > 10000) loop.quit();
    });
    look.start();
    if (!pred()) loop.exec();
    return pred();
}

struct FramesCase {
    const char* name;
    bool limited;
};

class QtFramesTest : public QtViewTest, public testing::WithParamInterface<FramesCase> {
  protected:
    void SetUp() override {
        QtViewTest::SetUp();
        view().SetFramesLimited(GetParam().limited);
        page_ = OpenDialog(InstanceOfResources(&kTestResources), kTestDialog, RecordingDlgProc);
        ASSERT_NE(page_, nullptr);
        status_ = GetDlgItem(page_, kTestStatus);
        ASSERT_NE(status_, nullptr);
    }
    void TearDown() override {
        if (worker_.joinable()) worker_.join();
        if (page_) EndOpenDialog(page_);
        QtViewTest::TearDown();
    }

    HWND page_ = nullptr;
    HWND status_ = nullptr;
    std::thread worker_;
};

TEST_P(QtFramesTest, ABurstEndsOnItsLastTextAndABoxAfterItIsShownAtOnce) {
    constexpr int kTexts = 400;
    const int framesBefore = view().FramesDrawn();
    const auto start = std::chrono::steady_clock::now();
    std::atomic<bool> burstDone{false};
    worker_ = std::thread([&] {
        // Paced as a run's records are, so that the view wakes for many of them.
        for (int i = 0; i < kTexts; ++i) {
            SetWindowTextA(status_, ("line " + std::to_string(i)).c_str());
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        burstDone = true;
        MessageBoxA(page_, "Done", "Progress", MB_OK);
    });
    auto* label = qobject_cast<QLabel*>(view().ControlWidget(status_));
    ASSERT_NE(label, nullptr);
    std::optional<pg::ui::WindowView> box;
    ASSERT_TRUE(WaitInLoop([&] {
        box = FindWindow(pg::ui::WindowKind::MessageBox);
        return box && view().WindowWidget(box->hwnd) && view().WindowWidget(box->hwnd)->isVisible();
    }));
    ASSERT_TRUE(burstDone.load());
    EXPECT_TRUE(WaitInLoop([&] { return label->text() == QString("line %1").arg(kTexts - 1); }))
        << label->text().toStdString();
    if (GetParam().limited) {
        // At most one frame a period, plus the frames a window change draws at once (the box,
        // its activation, the page losing its input).
        const auto elapsed = std::chrono::steady_clock::now() - start;
        const int frames = view().FramesDrawn() - framesBefore;
        EXPECT_LE(frames, elapsed / pg::qtview::View::kFrame + 8) << frames << " frames";
    }
    ASSERT_TRUE(pg::ui::AnswerBox(box->hwnd, IDOK));
    worker_.join();
}

// Setup's entry ends the view's loop from the program's thread once the program is done. The
// loop returns the code asked for, with the text given just before drawn (limited frames
// would otherwise hold it back for a frame that never comes), whether the ask comes before
// the loop runs or while it waits.
TEST_P(QtFramesTest, AnExitAskedByAnotherThreadEndsTheLoopWithItsCodeAndItsLastTextDrawn) {
    auto* label = qobject_cast<QLabel*>(view().ControlWidget(status_));
    ASSERT_NE(label, nullptr);
    for (const bool beforeLoop : {true, false}) {
        SCOPED_TRACE(beforeLoop ? "asked before the loop runs" : "asked while it runs");
        const std::string last = beforeLoop ? "asked before" : "asked while";
        const int code = beforeLoop ? 3 : 4;
        std::promise<void> looping;
        worker_ = std::thread([&, started = looping.get_future()] {
            if (!beforeLoop) started.wait();
            SetWindowTextA(status_, last.c_str());
            view().RequestExit(code);
        });
        if (beforeLoop) worker_.join();
        QTimer inLoop;  // goes with this round, fired or not
        inLoop.setSingleShot(true);
        QObject::connect(&inLoop, &QTimer::timeout, [&] { looping.set_value(); });
        inLoop.start(0);
        QTimer guard;  // only turns a loop that never ends into a failure
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
        guard.start(30000);
        EXPECT_EQ(QApplication::exec(), code);
        if (worker_.joinable()) worker_.join();
        EXPECT_EQ(label->text().toStdString(), last);
    }
}

INSTANTIATE_TEST_SUITE_P(Views, QtFramesTest,
                         testing::Values(FramesCase{"FramesLimited", true},
                                         FramesCase{"EveryChangeDrawn", false}),
                         [](const testing::TestParamInfo<FramesCase>& p) {
                             return std::string(p.param.name);
                         });

}  // namespace
}  // namespace pg::test
