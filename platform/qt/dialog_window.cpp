/*
 * Keeps one top-level widget in step with the model's view of a dialog. Apply takes a whole view
 * and compares it with what is already shown: flags, caption, size, place, client painting,
 * controls, visibility and last the focus. The order matters, because new flags hide the window
 * and a control needs its widget before it can take the focus. Input runs the other way: keys,
 * letters and close requests are handed to the model and change nothing here directly.
 */
#include "platform/qt/dialog_window.h"

#include <QCloseEvent>
#include <QPainter>

#include <set>

#include "platform/qt/ansi_text.h"
#include "platform/qt/display_list.h"

namespace pg::qtview {

Qt::WindowFlags WindowFlagsFor(DWORD style, bool topmost, bool hasOwner) {
    Qt::WindowFlags flags = (hasOwner ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint;
    // WS_CAPTION is two bits, one of them WS_BORDER, so both must be present: a window with just
    // WS_BORDER gives a non-zero mask here but still goes frameless.
    if ((style & WS_CAPTION) == WS_CAPTION) {
        flags |= Qt::WindowTitleHint;
        if (style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    } else {
        flags |= Qt::FramelessWindowHint;
    }
    if (topmost) flags |= Qt::WindowStaysOnTopHint;
    return flags;
}

// The client area: the dialog's background and what the dialog procedure painted itself.
class DialogWindow::Client : public QWidget {
  public:
    explicit Client(QWidget* parent) : QWidget(parent) {}
    void Apply(const pg::ui::WindowView& view) {
        // The serial and the length together stand for the content, which spares a list comparison
        // and a repaint when just the controls changed.
        if (view.paintSerial == paintSerial_ && view.paint.size() == paint_.size()) return;
        paintSerial_ = view.paintSerial;
        paint_ = view.paint;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        if (paint_.empty()) return;
        QPainter painter(this);
        PaintDisplayList(painter, paint_);
    }

  private:
    std::vector<pg::ui::PaintOp> paint_;
    std::uint64_t paintSerial_ = 0;
};

DialogWindow::DialogWindow(HWND hwnd)
    : QWidget(nullptr), TopWindow(hwnd), client_(new Client(this)) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAutoFillBackground(true);
}

QWidget* DialogWindow::ClientWidget() {
    return client_;
}

void DialogWindow::Apply(const pg::ui::WindowView& view) {
    hasCaption_ = (view.style & WS_CAPTION) == WS_CAPTION;
    hasCloseBox_ = hasCaption_ && (view.style & WS_SYSMENU) != 0;
    // closeEvent reads this later, between two calls of Apply.
    inputEnabled_ = view.enabled;

    const Qt::WindowFlags flags = WindowFlagsFor(
        view.style, view.topmost || (view.style & WS_EX_TOPMOST) != 0, view.owner != nullptr);
    const bool reflagged = flags != windowFlags();
    if (reflagged) setWindowFlags(flags);  // hides the window; shown again below

    const QString caption = FromAnsi(view.caption);
    // The title is set again after a change of flags even when its text is the same.
    if (caption != caption_ || reflagged) {
        caption_ = caption;
        setWindowTitle(caption);
    }

    border_ = (!hasCaption_ && (view.style & DS_MODALFRAME)) ? kDialogFrame : 0;
    // The client keeps the model's exact size and the frame is added outside it: with a border of
    // b, a 300 wide client sits at x = b in a window 300 + 2b wide.
    client_->setGeometry(border_, border_, view.clientWidth, view.clientHeight);
    const QSize outer(view.clientWidth + 2 * border_, view.clientHeight + 2 * border_);
    // The minimum is compared too, since a window that merely happens to have the right size is
    // not yet fixed and could still be resized.
    if (size() != outer || minimumSize() != outer) setFixedSize(outer);

    // The model places the outer top-left; a person may move the window in between.
    if (!placed_ || view.x != x_ || view.y != y_) {
        move(view.x, view.y);
        x_ = view.x;
        y_ = view.y;
        placed_ = true;
    }

    client_->Apply(view);
    ApplyControls(view);
    // Shown only after the controls are in place, so the dialog does not appear half built.
    if (view.visible != isVisible() || reflagged) setVisible(view.visible);
    // focusShown_ forces the first hand-over, even when the model's focus is null and so equals
    // the initial focus_. While the window is hidden nothing is recorded, and the focus is given
    // once it shows.
    if (isVisible() && (!focusShown_ || view.focus != focus_)) {
        // The focus is the model's: the widget of its control takes it, or the window when
        // it is on a control that shows no focus of its own (a text, a picture).
        focusShown_ = true;
        focus_ = view.focus;
        QWidget* widget = ControlWidget(view.focus);
        if (widget && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus))
            widget->setFocus(Qt::OtherFocusReason);
        else
            setFocus(Qt::OtherFocusReason);
    }
}

// Matches widgets to controls by handle: an unknown handle gets a new widget, a known one keeps
// the widget it has, and handles absent from the view lose theirs in the second loop.
void DialogWindow::ApplyControls(const pg::ui::WindowView& view) {
    std::set<HWND> present;
    for (const auto& control : view.controls) {
        present.insert(control.hwnd);
        auto found = controls_.find(control.hwnd);
        if (found == controls_.end()) {
            found = controls_.emplace(control.hwnd, MakeControl(control, client_)).first;
        }
        QWidget* widget = found->second->widget();
        const QRect geometry = ControlGeometry(control);
        if (widget->geometry() != geometry) widget->setGeometry(geometry);
        if (widget->isEnabled() != control.enabled) widget->setEnabled(control.enabled);
        found->second->Apply(control);
        // isVisibleTo leaves the dialog's own state out; isVisible would be false for all controls
        // while the dialog is hidden.
        if (widget->isVisibleTo(client_) != control.visible) widget->setVisible(control.visible);
    }
    for (auto it = controls_.begin(); it != controls_.end();) {
        if (present.count(it->first) == 0) {
            // The widget and its ControlItem are one object, so this frees both. Controls still in
            // the map at the end are freed by client_, their parent.
            delete it->second->widget();
            it = controls_.erase(it);
        } else {
            ++it;
        }
    }
}

bool DialogWindow::Key(pg::ui::Key key) {
    pg::ui::PressKey(hwnd(), key);
    return true;
}

bool DialogWindow::Letter(char letter, bool alt) {
    pg::ui::PressLetter(hwnd(), letter, alt);
    return true;
}

QWidget* DialogWindow::ControlWidget(HWND control) const {
    auto found = controls_.find(control);
    return found == controls_.end() ? nullptr : found->second->widget();
}

void DialogWindow::closeEvent(QCloseEvent* event) {
    // The model decides: the dialog procedure gets WM_CLOSE and may end, quit or ignore it.
    event->ignore();
    if (inputEnabled_) pg::ui::CloseBox(hwnd());
}

void DialogWindow::paintEvent(QPaintEvent*) {
    if (border_ == 0) return;
    // The raised dialog frame: light and dark outer ring, white and grey inner ring.
    QPainter painter(this);
    const int w = width(), h = height();
    // Draws a one-pixel ring, inset pixels from the edge. In a 100 wide window, inset 1 runs from
    // x = 1 to x = 98. The bottom and right strips come last and so own the two corners they share
    // with the light sides.
    auto ring = [&](int inset, QColor topLeft, QColor bottomRight) {
        painter.fillRect(QRect(inset, inset, w - 2 * inset, 1), topLeft);
        painter.fillRect(QRect(inset, inset, 1, h - 2 * inset), topLeft);
        painter.fillRect(QRect(inset, h - 1 - inset, w - 2 * inset, 1), bottomRight);
        painter.fillRect(QRect(w - 1 - inset, inset, 1, h - 2 * inset), bottomRight);
    };
    ring(0, QColor(192, 192, 192), QColor(0, 0, 0));
    ring(1, QColor(255, 255, 255), QColor(128, 128, 128));
}

}  // namespace pg::qtview
