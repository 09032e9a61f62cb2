// The Qt view of the user-interface model. Lives on the Qt (main) thread: the model's change
// listener wakes it once for any number of changes, on which the view takes a snapshot and brings
// its widgets in line (one top-level widget per model window). Input from the person goes back to
// the model as the messages a window would get; the system's threads never touch a widget.
#pragma once

#include <QImage>
#include <QObject>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/host.h"

class QEventLoop;
class QSocketNotifier;
class QTimer;
class QWidget;

namespace pg::qtview {

class TopWindow;
struct ViewBridge;

class View : public QObject {
  public:
    // Needs the QApplication; applies the classic look and, on a real screen, tells the
    // model the screen's size (offscreen, the model's 1024 x 768 stays).
    View();
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // Takes a snapshot of the model now and updates every window.
    void Reconcile();

    // Changes of content (texts, painting) are drawn at most once a frame unless this is
    // switched off; then every wake-up draws, as the model's changes come.
    static constexpr std::chrono::milliseconds kFrame{16};
    void SetFramesLimited(bool limited);
    // Frames drawn since the view was made (a reconcile with the shots that waited for it).
    int FramesDrawn() const { return frames_; }

    // The widgets standing for a model window, its client area, and one of its controls.
    QWidget* WindowWidget(HWND window) const;
    QWidget* ClientWidget(HWND window) const;
    QWidget* ControlWidget(HWND control) const;

    // The screen as a person would see it: every visible window at its place.
    QImage ScreenImage();

    // Saves the screen as a PNG (false when the file cannot be written), for any thread (the
    // scripted user's, or the Qt thread's own), carried out on the Qt thread once the
    // view has caught up with the model as it was when the shot was asked: that state drawn,
    // and the window the model has active active in Qt with its focus (waited for at most
    // kSettleBound). The hook may outlive the view; it then answers false.
    std::function<bool(const std::string&)> ShotHook();

    // Ends the Qt event loop (QApplication::exec returns 'code') once the changes so far are
    // drawn and the waiting shots taken; for any thread, while the view exists. It reaches the
    // Qt thread through the view's own wake-up: the caller makes no Qt call.
    void RequestExit(int code);

    // How long a shot waits at most for Qt to activate the window the model has active.
    static constexpr std::chrono::milliseconds kSettleBound{2000};
    // Runs the Qt thread's events until the shots asked for so far are taken (ShotHook
    // called on the Qt thread itself).
    void WaitForShots();
    // Shots asked (through ShotHook) and not yet taken; for any thread.
    int ShotsWaiting() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    TopWindow* Find(HWND window) const;
    TopWindow* WindowOf(QObject* object) const;
    void ApplyStacking(const std::vector<pg::ui::WindowView>& windows);
    void OnActivated(TopWindow* window);
    void ActivateOwnedPopup(HWND owner);

    void OnWake();
    void DrawFrame();
    bool Caught() const;
    void TakeShots(bool now);
    void TakeShotsCaughtUp(bool now);
    QImage ComposedImage();  // ScreenImage without a new snapshot

    std::shared_ptr<ViewBridge> bridge_;
    QSocketNotifier* wake_ = nullptr;
    QTimer* frame_ = nullptr;
    QTimer* settle_ = nullptr;        // a shot's bound for the view to catch up
    std::uint64_t seenShots_ = 0;     // the shots asked before the last snapshot
    QEventLoop* shotLoop_ = nullptr;  // WaitForShots' loop, while it runs
    bool framesLimited_ = true;
    int frames_ = 0;
    std::chrono::steady_clock::time_point lastFrame_{};
    std::map<HWND, std::unique_ptr<TopWindow>> windows_;
    std::map<QWidget*, TopWindow*> byWidget_;
    std::vector<pg::ui::WindowView> last_;
    std::vector<HWND> stacking_;      // visible windows, bottom first, as last applied
    HWND modelActive_ = nullptr;      // the model's active window, as last seen
    HWND appliedActive_ = nullptr;    // the active window the view last asked for
    std::deque<QWidget*> requested_;  // activations the view asked for, not yet reported
    bool offscreen_ = false;
};

}  // namespace pg::qtview
