/*
 * Shows dialogs through the Qt view with two threads: the dialog's modal loop runs on a thread of
 * its own, while the test's thread holds the view and handles Qt events as it waits. A test opens
 * a dialog, acts on it, waits for a condition or a logged message, then ends the dialog, which
 * joins the thread. The recording dialog procedure and the test meet in one locked log, emptied
 * before and after each test. Window state is read from snapshots, so it has to be fetched anew to
 * see a change.
 */
#include "tests/qt/view_fixture.h"

#include <QApplication>
#include <QDir>
#include <QImage>

#include <future>

#include "wizard/resources.h"

namespace pg::test {
namespace {

// One QApplication for the whole test program, made on the main thread.
class QtApplication : public ::testing::Environment {
  public:
    void SetUp() override { app_ = std::make_unique<QApplication>(argc_, argv_); }
    void TearDown() override { app_.reset(); }

  private:
    // QApplication keeps references to argc and argv, so they are members that outlive it. The
    // name fills its array: seven letters and the closing zero.
    int argc_ = 1;
    char name_[8] = "qt_view";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

// The variable exists for its initialiser, which registers the environment before the tests run;
// googletest then owns and deletes the object.
[[maybe_unused]] ::testing::Environment* const kQtApplication =
    ::testing::AddGlobalTestEnvironment(new QtApplication);

constexpr DWORD kPageStyle =
    WS_POPUP | WS_VISIBLE | DS_MODALFRAME | WS_CAPTION | WS_SYSMENU | DS_SETFONT | DS_SETFOREGROUND;

// Three statics share IDC_STATIC_ITEM, so a lookup by that id cannot tell them apart.
const DLGITEMDEF kTestItems[] = {
    {kTestNext, DLGCLASS_BUTTON, BS_DEFPUSHBUTTON | WS_TABSTOP, "&Next >", 174, 137, 50, 14, 0},
    {kTestPrevious, DLGCLASS_BUTTON, BS_PUSHBUTTON | WS_TABSTOP, "< &Previous", 7, 137, 50, 14, 0},
    {kTestEdit, DLGCLASS_EDIT, ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, "", 21, 59, 138,
     13, 0},
    {IDC_STATIC_ITEM, DLGCLASS_STATIC, SS_ICON, nullptr, 7, 7, 20, 20, IDI_PAGE},
    {IDC_STATIC_ITEM, DLGCLASS_STATIC, SS_CENTER, "A centred heading over two lines of text.", 59,
     13, 114, 20, 0},
    {IDC_STATIC_ITEM, DLGCLASS_STATIC, SS_LEFT, "Left text", 21, 37, 173, 12, 0},
    {kTestStatus, DLGCLASS_STATIC, SS_LEFTNOWORDWRAP, "(Status)", 42, 100, 150, 10, 0},
    {kTestFrame, DLGCLASS_STATIC, SS_BLACKFRAME | SS_SUNKEN, nullptr, 40, 82, 155, 23, 0},
};

const DLGITEMDEF kSecondItems[] = {
    {IDOK, DLGCLASS_BUTTON, BS_DEFPUSHBUTTON | WS_TABSTOP, "OK", 60, 40, 50, 14, 0},
};

const DLGTEMPLATEDEF kTestDialogs[] = {
    {kTestDialog, kPageStyle, 0, "Test page", "MS Sans Serif", 8, 0, 0, 231, 158, kTestItems,
     static_cast<int>(std::size(kTestItems))},
    {kSecondDialog, kPageStyle, 0, "Second", "MS Sans Serif", 8, 20, 20, 120, 60, kSecondItems, 1},
};

const ICONDEF kTestIcons[] = {kPageIcon, kBulletIcon};

}  // namespace

// Both counts are written by hand and must follow the arrays.
const RESOURCE_TABLE kTestResources = {kTestDialogs, 2, kTestIcons, 2};
const DLGTEMPLATEDEF& TestTemplate() {
    return kTestDialogs[0];
}

void DeliveryLog::Add(Delivery delivery) {
    std::lock_guard lock(mutex_);
    deliveries_.push_back(std::move(delivery));
}

// Returns a copy, so the caller can walk it while the dialog's thread goes on adding.
std::vector<Delivery> DeliveryLog::All() const {
    std::lock_guard lock(mutex_);
    return deliveries_;
}

void DeliveryLog::Clear() {
    std::lock_guard lock(mutex_);
    deliveries_.clear();
}

// Entries logged before the call count too, so clear the log first to wait for a new one. The lock
// is held only during each look, which lets the dialog's thread add between looks; after 10
// seconds without a match the result is empty.
std::optional<Delivery> DeliveryLog::WaitFor(
    const std::function<bool(const Delivery&)>& match) const {
    std::optional<Delivery> found;
    auto look = [&] {
        std::lock_guard lock(mutex_);
        for (const auto& d : deliveries_) {
            if (match(d)) {
                found = d;
                return true;
            }
        }
        return false;
    };
    (void)QTest::qWaitFor(look, 10000);
    return found;
}

DeliveryLog& Log() {
    static DeliveryLog log;
    return log;
}

INT_PTR CALLBACK RecordingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_ACTIVATE:
            Log().Add({std::this_thread::get_id(), dialog, message, wParam, {}});
            return FALSE;
        case WM_INITDIALOG:
        case WM_CLOSE:
            Log().Add({std::this_thread::get_id(), dialog, message, wParam, {}});
            return TRUE;
        case WM_COMMAND: {
            Delivery delivery{std::this_thread::get_id(), dialog, message, wParam, {}};
            // The text is read now, on the dialog's thread, so the entry keeps what the edit held
            // at this change even if more typing follows.
            if (HIWORD(wParam) == EN_CHANGE) {
                char text[300] = {};
                GetWindowTextA(GetDlgItem(dialog, LOWORD(wParam)), text, sizeof text);
                delivery.text = text;
            }
            Log().Add(std::move(delivery));
            return TRUE;
        }
        default:
            return FALSE;
    }
}

void QtViewTest::SetUp() {
    MachineTest::SetUp();
    Log().Clear();
    view_ = std::make_unique<pg::qtview::View>();
}

void QtViewTest::TearDown() {
    // Joining comes before the view goes, and blocks until the dialog has ended.
    JoinUiThread();
    view_.reset();
    Log().Clear();
    MachineTest::TearDown();
}

void QtViewTest::RunOnUiThread(std::function<void()> body) {
    // Assigning to a std::thread that is still joinable would terminate the program.
    JoinUiThread();
    std::promise<std::thread::id> started;
    auto id = started.get_future();
    ui_ = std::thread([body = std::move(body), &started] {
        started.set_value(std::this_thread::get_id());
        body();
    });
    uiThreadId_ = id.get();
}

void QtViewTest::JoinUiThread() {
    if (ui_.joinable()) ui_.join();
}

HWND QtViewTest::OpenDialog(HINSTANCE instance, WORD templateId, DLGPROC proc) {
    RunOnUiThread([this, instance, templateId, proc] {
        dialogResult_ = DialogBoxParamA(instance, MAKEINTRESOURCEA(templateId), nullptr, proc, 0);
    });
    // DialogBoxParamA returns only once the dialog ends, so readiness is polled from here: the
    // dialog must be in the snapshot and its widget visible.
    std::optional<pg::ui::WindowView> window;
    WaitUntil([&] {
        window = FindWindow(pg::ui::WindowKind::Dialog, templateId);
        return window && window->visible && view().WindowWidget(window->hwnd) != nullptr &&
               view().WindowWidget(window->hwnd)->isVisible();
    });
    return window ? window->hwnd : nullptr;
}

void QtViewTest::EndOpenDialog(HWND dialog) {
    EndDialog(dialog, 0);
    JoinUiThread();
}

bool QtViewTest::WaitUntil(const std::function<bool()>& pred) {
    // Qt events are handled between checks; a plain sleep would leave the view standing still.
    return QTest::qWaitFor(pred, 10000);
}

std::optional<pg::ui::WindowView> QtViewTest::FindWindow(pg::ui::WindowKind kind, int templateId) {
    for (auto& window : pg::ui::Snapshot()) {
        // The template id counts for dialogs only; for another kind the first window found is
        // returned.
        if (window.kind == kind &&
            (kind != pg::ui::WindowKind::Dialog || window.templateId == templateId)) {
            return window;
        }
    }
    return std::nullopt;
}

std::optional<pg::ui::ControlView> QtViewTest::FindControl(HWND dialog, int id) {
    for (auto& window : pg::ui::Snapshot()) {
        if (window.hwnd != dialog) continue;
        for (auto& control : window.controls) {
            if (control.id == id) return control;
        }
    }
    return std::nullopt;
}

std::string SavePicture(const QImage& image, const std::string& name) {
    const QString folder = QString::fromStdString(BuildDir()) + QStringLiteral("/test-pictures/qt");
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + QString::fromStdString(name);
    EXPECT_TRUE(image.save(path, "PNG")) << path.toStdString();
    return path.toStdString();
}

}  // namespace pg::test
