// A real Qt view (offscreen) on the real model: dialogs run on a user-interface thread of
// their own, the view and QTest's input on the test's main thread.
#pragma once

#include <QTest>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/qt/view.h"
#include "platform/ui/host.h"
#include "platform/win32.h"
#include "tests/support/machine_fixture.h"

namespace pg::test {

// What a dialog procedure was given, and on which thread.
struct Delivery {
    std::thread::id thread;
    HWND window = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    std::string text;  // EN_CHANGE: the field's text as the procedure reads it
};

class DeliveryLog {
  public:
    void Add(Delivery delivery);
    std::vector<Delivery> All() const;
    // The first delivery matching, once it has come (the view's events are processed while
    // waiting); nullopt when it does not come.
    std::optional<Delivery> WaitFor(const std::function<bool(const Delivery&)>& match) const;
    void Clear();

  private:
    mutable std::mutex mutex_;
    std::vector<Delivery> deliveries_;
};

// The log the test dialog procedure writes to.
DeliveryLog& Log();

// Records WM_COMMAND, WM_CLOSE, WM_ACTIVATE and WM_INITDIALOG; handles the first two and
// WM_INITDIALOG, nothing else.
INT_PTR CALLBACK RecordingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The test's own resources: dialog 500, a page-like template with every kind of control.
inline constexpr WORD kTestDialog = 500;
inline constexpr WORD kSecondDialog = 501;  // a small one with a single button
inline constexpr int kTestNext = 1001, kTestPrevious = 1002, kTestEdit = 1003, kTestFrame = 1016,
                     kTestStatus = 1012;
extern const RESOURCE_TABLE kTestResources;
const DLGTEMPLATEDEF& TestTemplate();

class QtViewTest : public MachineTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    pg::qtview::View& view() { return *view_; }

    // Runs body on the user-interface thread (one at a time).
    void RunOnUiThread(std::function<void()> body);
    std::thread::id uiThread() const { return uiThreadId_; }

    // Opens a dialog modally on the user-interface thread and waits until the view shows it.
    HWND OpenDialog(HINSTANCE instance, WORD templateId, DLGPROC proc);
    // Ends it from the test thread (EndDialog works from any thread) and joins the thread.
    void EndOpenDialog(HWND dialog);

    // Waits, processing the view's events, until pred holds.
    static bool WaitUntil(const std::function<bool()>& pred);
    // The window of the model with this kind (and template id for dialogs), if up.
    static std::optional<pg::ui::WindowView> FindWindow(pg::ui::WindowKind kind,
                                                        int templateId = 0);
    static std::optional<pg::ui::ControlView> FindControl(HWND dialog, int id);

    void JoinUiThread();

    std::unique_ptr<pg::qtview::View> view_;
    std::thread ui_;
    std::thread::id uiThreadId_;
    std::atomic<INT_PTR> dialogResult_{0};
};

// Saves an image under <build>/test-pictures/qt and returns its path.
std::string SavePicture(const QImage& image, const std::string& name);

}  // namespace pg::test
