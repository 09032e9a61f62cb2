#include "platform/qt/view.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include "platform/qt/box_window.h"
#include "platform/qt/browser_window.h"
#include "platform/qt/dialog_window.h"
#include "platform/qt/look.h"
#include "platform/qt/screen_image.h"

namespace pg::qtview {

struct ShotAsk {
    std::uint64_t number;
    std::string file;
    std::shared_ptr<std::promise<bool>> promise;
};

// What the other threads may reach. They never call Qt: they write to an eventfd, which the
// Qt thread watches; changes coalesce into one wake-up, and shots wait in a queue.
struct ViewBridge {
    std::mutex mutex;
    bool alive = true;  // guarded by mutex, as are the three below
    int wakeFd = -1;
    // Shots in the order asked, each with its number; shotsAsked counts them all.
    std::deque<ShotAsk> shots;
    std::uint64_t shotsAsked = 0;
    std::optional<int> exitCode;  // the Qt loop is to end with it
    // A wake-up is on its way (or a frame is due) for changes of content; a change of windows
    // has a flag of its own, so that it is never held back behind a frame still to come.
    std::atomic<bool> pending{false};
    std::atomic<bool> windowPending{false};
    std::atomic<std::uint64_t> windowsDrawn{0};  // the model's window generation last drawn
    std::thread::id qtThread;

    void WakeLocked() {
        const std::uint64_t one = 1;
        if (alive && wakeFd >= 0) (void)!write(wakeFd, &one, sizeof one);
    }
};

namespace {

constexpr size_t kMaxRequested = 16;

std::unique_ptr<TopWindow> MakeWindow(const pg::ui::WindowView& view) {
    switch (view.kind) {
        case pg::ui::WindowKind::MessageBox:
            return std::make_unique<BoxWindow>(view.hwnd);
        case pg::ui::WindowKind::FolderBrowser:
            break;
        case pg::ui::WindowKind::Dialog:
            return std::make_unique<DialogWindow>(view.hwnd);
    }
    return std::make_unique<BrowserWindow>(view.hwnd);
}

// The keys that the model decides. Inside an edit field, Space, the arrows and bare letters
// stay with the field; Tab, Enter and Esc never do.
std::optional<pg::ui::Key> KeyOf(const QKeyEvent& event, bool inEdit) {
    const Qt::KeyboardModifiers modifiers =
        event.modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    const bool plain = modifiers == Qt::NoModifier;
    switch (event.key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (plain) return pg::ui::Key::Enter;
            break;
        case Qt::Key_Escape:
            if (plain) return pg::ui::Key::Escape;
            break;
        case Qt::Key_F4:
            if (modifiers == Qt::AltModifier) return pg::ui::Key::AltF4;
            break;
        case Qt::Key_Tab:
            if (plain)
                return (event.modifiers() & Qt::ShiftModifier) ? pg::ui::Key::ShiftTab
                                                               : pg::ui::Key::Tab;
            break;
        case Qt::Key_Backtab:
            if (plain) return pg::ui::Key::ShiftTab;
            break;
        case Qt::Key_Space:
            if (plain && !inEdit) return pg::ui::Key::Space;
            break;
        case Qt::Key_Left:
            if (plain && !inEdit) return pg::ui::Key::Left;
            break;
        case Qt::Key_Right:
            if (plain && !inEdit) return pg::ui::Key::Right;
            break;
        case Qt::Key_Up:
            if (plain && !inEdit) return pg::ui::Key::Up;
            break;
        case Qt::Key_Down:
            if (plain && !inEdit) return pg::ui::Key::Down;
            break;
        default:
            break;
    }
    return std::nullopt;
}

// A letter or digit key for a mnemonic: with Alt anywhere, bare outside an edit field.
std::optional<char> LetterOf(const QKeyEvent& event, bool inEdit, bool& alt) {
    const Qt::KeyboardModifiers modifiers =
        event.modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    alt = modifiers == Qt::AltModifier;
    if (modifiers != Qt::NoModifier && !alt) return std::nullopt;
    if (!alt && inEdit) return std::nullopt;
    const int key = event.key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<char>('a' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<char>('0' + (key - Qt::Key_0));
    return std::nullopt;
}

bool IsInputEvent(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
            return true;
        default:
            return false;
    }
}

bool ShotThroughBridge(const std::shared_ptr<ViewBridge>& bridge, const std::string& file,
                       View* sameThreadView) {
    std::future<bool> result;
    bool sameThread = false;
    {
        std::unique_lock lock(bridge->mutex);
        if (!bridge->alive) return false;
        sameThread = std::this_thread::get_id() == bridge->qtThread;
        auto promise = std::make_shared<std::promise<bool>>();
        result = promise->get_future();
        bridge->shots.push_back({++bridge->shotsAsked, file, std::move(promise)});
        bridge->WakeLocked();
    }
    // On the Qt thread the shot waits as any other does, in a loop of its own: the view is
    // drawn and settles meanwhile.
    if (sameThread) sameThreadView->WaitForShots();
    // When the view goes first, the dropped request breaks the promise: the answer is false.
    try {
        return result.get();
    } catch (const std::future_error&) {
        return false;
    }
}

}  // namespace

View::View() : bridge_(std::make_shared<ViewBridge>()) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app != nullptr) {
        ApplyClassicLook(*app);
        app->setQuitOnLastWindowClosed(false);
        app->installEventFilter(this);
    }
    const QString platform = QGuiApplication::platformName();
    offscreen_ = platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
    if (!offscreen_) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            pg::ui::SetScreenSize(screen->geometry().width(), screen->geometry().height());
        }
    }

    bridge_->qtThread = std::this_thread::get_id();
    bridge_->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (bridge_->wakeFd >= 0) {
        wake_ = new QSocketNotifier(bridge_->wakeFd, QSocketNotifier::Read, this);
        connect(wake_, &QSocketNotifier::activated, this, [this] { OnWake(); });
    }
    frame_ = new QTimer(this);
    frame_->setSingleShot(true);
    frame_->setTimerType(Qt::PreciseTimer);
    connect(frame_, &QTimer::timeout, this, [this] { DrawFrame(); });
    settle_ = new QTimer(this);
    settle_->setSingleShot(true);
    connect(settle_, &QTimer::timeout, this, [this] { TakeShotsCaughtUp(true); });
    std::weak_ptr<ViewBridge> weak = bridge_;
    pg::ui::SetChangeListener([weak] {
        auto bridge = weak.lock();
        if (!bridge) return;
        const bool windows = pg::ui::WindowGeneration() != bridge->windowsDrawn.load();
        if ((windows ? bridge->windowPending : bridge->pending).exchange(true)) return;
        std::lock_guard lock(bridge->mutex);
        bridge->WakeLocked();
    });
    bridge_->pending = true;
    std::lock_guard lock(bridge_->mutex);
    bridge_->WakeLocked();
}

View::~View() {
    pg::ui::SetChangeListener({});
    {
        std::lock_guard lock(bridge_->mutex);
        bridge_->alive = false;
        bridge_->shots.clear();  // their waiters answer false
    }
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeEventFilter(this);
    }
    delete wake_;
    if (bridge_->wakeFd >= 0) close(bridge_->wakeFd);
    byWidget_.clear();
    windows_.clear();
}

// Not through Qt's own queue (QMetaObject::invokeMethod): Qt is not built with the thread
// checker, which then sees the call's object made on this thread and freed on the Qt thread
// with nothing between them, a race. The eventfd and the bridge's mutex are seen.
void View::RequestExit(int code) {
    std::lock_guard lock(bridge_->mutex);
    if (bridge_->wakeFd < 0) {  // no wake-up to go through
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [code] { QCoreApplication::exit(code); },
            Qt::QueuedConnection);
        return;
    }
    bridge_->exitCode = code;
    bridge_->WakeLocked();
}

std::function<bool(const std::string&)> View::ShotHook() {
    std::shared_ptr<ViewBridge> bridge = bridge_;
    return
        [bridge, this](const std::string& file) { return ShotThroughBridge(bridge, file, this); };
}

// A worker reports progress far more often than a screen can show it: content is drawn at
// most once a frame, while a window that comes, goes or changes (a page, a box) and a shot are
// drawn at once.
void View::OnWake() {
    std::uint64_t count = 0;
    (void)!read(bridge_->wakeFd, &count, sizeof count);
    bridge_->windowPending = false;
    bool shotsWaiting = false;
    std::optional<int> exitCode;
    {
        std::lock_guard lock(bridge_->mutex);
        shotsWaiting = !bridge_->shots.empty();
        exitCode = std::exchange(bridge_->exitCode, std::nullopt);
    }
    if (exitCode) {
        frame_->stop();
        DrawFrame();
        TakeShots(true);  // the loop ends now: no activation is waited for
        QCoreApplication::exit(*exitCode);
        return;
    }
    const bool windows = pg::ui::WindowGeneration() != bridge_->windowsDrawn.load();
    const auto since = std::chrono::steady_clock::now() - lastFrame_;
    if (windows || shotsWaiting || !framesLimited_ || since >= kFrame) {
        frame_->stop();
        DrawFrame();
        return;
    }
    // pending stays set until the frame is drawn: content changes meanwhile wake nobody.
    if (!frame_->isActive())
        frame_->start(std::chrono::duration_cast<std::chrono::milliseconds>(kFrame - since) +
                      std::chrono::milliseconds(1));
}

void View::DrawFrame() {
    ++frames_;
    bridge_->pending = false;  // content changes from here on wake the view again
    lastFrame_ = std::chrono::steady_clock::now();
    Reconcile();
    TakeShots(false);
}

// The view has caught up with the model when the window the model has active is the one Qt
// has active: the activation the view asks for arrives later, as an event, and until then no
// widget of the window has the focus, so none is drawn with its focus rectangle.
bool View::Caught() const {
    TopWindow* active = Find(modelActive_);
    if (active == nullptr || !active->widget()->isVisible()) return true;
    QWidget* widget = active->widget();
    if (QApplication::activeWindow() != widget) return false;
    QWidget* focus = widget->focusWidget();
    return focus == nullptr || QApplication::focusWidget() == focus;
}

// Shots wait until the view has caught up (so that a script gives the same picture each
// time), for at most kSettleBound: a window manager may refuse an activation.
void View::TakeShots(bool now) {
    std::vector<ShotAsk> shots;
    bool more = false;
    {
        std::lock_guard lock(bridge_->mutex);
        // Only the shots asked before the last snapshot: one asked while the view was being
        // brought in line with it may have waited for a change the snapshot has not seen. Its
        // wake-up is on its way.
        const bool due = !bridge_->shots.empty() && bridge_->shots.front().number <= seenShots_;
        if (!due) {
            settle_->stop();
            return;
        }
        if (!now && !Caught()) {
            if (!settle_->isActive()) settle_->start(kSettleBound);
            return;
        }
        while (!bridge_->shots.empty() && bridge_->shots.front().number <= seenShots_) {
            shots.push_back(std::move(bridge_->shots.front()));
            bridge_->shots.pop_front();
        }
        more = !bridge_->shots.empty();
    }
    settle_->stop();
    // As the view stands now (ScreenImage would take a newer snapshot, not caught up with).
    for (ShotAsk& shot : shots)
        shot.promise->set_value(ComposedImage().save(QString::fromLocal8Bit(shot.file), "PNG"));
    if (shotLoop_ != nullptr && !more) shotLoop_->quit();
}

// Between frames: the model may have changed since the last one, and a shot shows it as it is.
void View::TakeShotsCaughtUp(bool now) {
    {
        std::lock_guard lock(bridge_->mutex);
        if (bridge_->shots.empty()) return;
    }
    Reconcile();
    TakeShots(now);
}

int View::ShotsWaiting() const {
    std::lock_guard lock(bridge_->mutex);
    return static_cast<int>(bridge_->shots.size());
}

void View::WaitForShots() {
    QEventLoop loop;
    shotLoop_ = &loop;
    bool waiting = false;
    {
        std::lock_guard lock(bridge_->mutex);
        waiting = !bridge_->shots.empty();
    }
    if (waiting) loop.exec();
    shotLoop_ = nullptr;
}

void View::SetFramesLimited(bool limited) {
    framesLimited_ = limited;
}

void View::Reconcile() {
    // Read before the snapshot: a window change after it differs and wakes the view at once.
    bridge_->windowsDrawn = pg::ui::WindowGeneration();
    {
        std::lock_guard lock(bridge_->mutex);
        seenShots_ = bridge_->shotsAsked;
    }
    std::vector<pg::ui::WindowView> windows = pg::ui::Snapshot();
    std::set<HWND> present;
    modelActive_ = nullptr;
    for (const auto& view : windows) {
        present.insert(view.hwnd);
        if (view.active) modelActive_ = view.hwnd;
        auto found = windows_.find(view.hwnd);
        if (found == windows_.end()) {
            found = windows_.emplace(view.hwnd, MakeWindow(view)).first;
            byWidget_[found->second->widget()] = found->second.get();
        }
        QWidget* widget = found->second->widget();
        const bool wasVisible = widget->isVisible();
        found->second->Apply(view);
        if (!wasVisible && widget->isVisible()) {
            // Being shown may activate it; that is the view's doing, not the person's.
            requested_.push_back(widget);
            if (requested_.size() > kMaxRequested) requested_.pop_front();
        }
        if (view.owner != nullptr && widget->windowHandle() != nullptr) {
            TopWindow* owner = Find(view.owner);
            QWindow* ownerHandle = owner ? owner->widget()->windowHandle() : nullptr;
            if (widget->windowHandle()->transientParent() != ownerHandle) {
                widget->windowHandle()->setTransientParent(ownerHandle);
            }
        }
    }

    for (auto it = windows_.begin(); it != windows_.end();) {
        if (present.count(it->first) != 0) {
            ++it;
            continue;
        }
        QWidget* gone = it->second->widget();
        QWindow* goneHandle = gone->windowHandle();
        for (auto& [hwnd, other] : windows_) {
            QWindow* handle = other->widget()->windowHandle();
            if (goneHandle && handle && handle->transientParent() == goneHandle) {
                handle->setTransientParent(nullptr);
            }
        }
        byWidget_.erase(gone);
        requested_.erase(std::remove(requested_.begin(), requested_.end(), gone), requested_.end());
        if (appliedActive_ == it->first) appliedActive_ = nullptr;
        it = windows_.erase(it);
    }

    last_ = std::move(windows);
    ApplyStacking(last_);
}

void View::ApplyStacking(const std::vector<pg::ui::WindowView>& windows) {
    std::vector<HWND> order;
    for (const auto& view : windows) {
        TopWindow* top = Find(view.hwnd);
        if (top && top->widget()->isVisible()) order.push_back(view.hwnd);
    }
    if (order != stacking_) {
        // Offscreen there is no stacking to change (ScreenImage keeps the model's order).
        if (!offscreen_) {
            for (HWND hwnd : order) Find(hwnd)->widget()->raise();
        }
        stacking_ = order;
    }
    if (modelActive_ != appliedActive_) {
        appliedActive_ = modelActive_;
        TopWindow* active = Find(modelActive_);
        if (active && active->widget()->isVisible()) {
            if (!offscreen_) active->widget()->raise();
            active->widget()->activateWindow();
            requested_.push_back(active->widget());
            if (requested_.size() > kMaxRequested) requested_.pop_front();
        }
    }
}

TopWindow* View::Find(HWND window) const {
    auto found = windows_.find(window);
    return found == windows_.end() ? nullptr : found->second.get();
}

TopWindow* View::WindowOf(QObject* object) const {
    if (object == nullptr || !object->isWidgetType()) return nullptr;
    auto found = byWidget_.find(static_cast<QWidget*>(object)->window());
    return found == byWidget_.end() ? nullptr : found->second;
}

QWidget* View::WindowWidget(HWND window) const {
    TopWindow* top = Find(window);
    return top ? top->widget() : nullptr;
}

QWidget* View::ClientWidget(HWND window) const {
    TopWindow* top = Find(window);
    return top ? top->ClientWidget() : nullptr;
}

QWidget* View::ControlWidget(HWND control) const {
    for (const auto& [hwnd, top] : windows_) {
        if (QWidget* widget = top->ControlWidget(control)) return widget;
    }
    return nullptr;
}

bool View::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        TopWindow* top = WindowOf(watched);
        if (top && top->widget() == watched) {
            OnActivated(top);
            // Qt gives the window's focus widget the focus after this event: shots waiting
            // for the activation are taken once it has.
            QTimer::singleShot(0, this, [this] { TakeShotsCaughtUp(false); });
        }
        return false;
    }
    if (!IsInputEvent(event->type())) return false;
    TopWindow* top = WindowOf(watched);
    if (top == nullptr) return false;

    if (!top->inputEnabled()) {
        // A window with a modal child up: a click brings the child forward instead.
        if (event->type() == QEvent::MouseButtonPress) ActivateOwnedPopup(top->hwnd());
        if (event->type() == QEvent::ShortcutOverride) event->accept();
        return true;
    }
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) {
        return false;
    }
    const auto& keyEvent = *static_cast<QKeyEvent*>(event);
    // The key's receiver tells where it goes: the application's focus widget may still be
    // another while a window's activation is on its way, and a letter for a field is typed.
    const bool inEdit = qobject_cast<QLineEdit*>(watched) != nullptr ||
                        qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr;
    bool alt = false;
    const std::optional<pg::ui::Key> key = KeyOf(keyEvent, inEdit);
    const std::optional<char> letter = key ? std::nullopt : LetterOf(keyEvent, inEdit, alt);
    if (!key && !letter) return false;
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();  // the key itself will follow as a KeyPress
        return true;
    }
    return key ? top->Key(*key) : top->Letter(*letter, alt);
}

void View::OnActivated(TopWindow* window) {
    QWidget* widget = window->widget();
    auto requested = std::find(requested_.begin(), requested_.end(), widget);
    if (requested != requested_.end()) {
        requested_.erase(requested_.begin(), requested + 1);
        return;
    }
    if (!window->inputEnabled()) {
        ActivateOwnedPopup(window->hwnd());
        return;
    }
    if (window->hwnd() != modelActive_) pg::ui::Activate(window->hwnd());
}

void View::ActivateOwnedPopup(HWND owner) {
    for (const auto& view : last_) {
        if (view.owner != owner || !view.visible || !view.enabled) continue;
        if (TopWindow* popup = Find(view.hwnd)) {
            if (!offscreen_) popup->widget()->raise();
            popup->widget()->activateWindow();
            requested_.push_back(popup->widget());
            if (requested_.size() > kMaxRequested) requested_.pop_front();
        }
        return;
    }
}

QImage View::ScreenImage() {
    Reconcile();
    return ComposedImage();
}

QImage View::ComposedImage() {
    if (!offscreen_) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QImage grabbed = screen->grabWindow(0).toImage();
            if (!grabbed.isNull()) return grabbed;
        }
    }
    std::vector<ComposedWindow> composed;
    for (const auto& view : last_) {
        TopWindow* top = Find(view.hwnd);
        if (top == nullptr || !top->widget()->isVisible()) continue;
        ComposedWindow window;
        window.decorated = top->hasCaption();
        window.caption = top->caption();
        window.active = view.active;
        window.closeBox = top->hasCloseBox();
        window.outer = top->widget()->pos();
        window.content = top->widget()->grab().toImage();
        composed.push_back(std::move(window));
    }
    return ComposeScreen(QSize(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)),
                         composed);
}

}  // namespace pg::qtview
