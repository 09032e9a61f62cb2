#include "platform/qt/controls.h"

#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>

#include "platform/qt/ansi_text.h"
#include "platform/qt/display_list.h"
#include "platform/qt/icon_art.h"
#include "platform/qt/look.h"
#include "platform/qt/text_lines.h"

namespace pg::qtview {
namespace {

using pg::ui::ControlView;

// A click into a control gives it the model's focus; the focus the model moves itself comes
// back to the widget with another reason.
void TellMouseFocus(HWND hwnd, const QFocusEvent& event) {
    if (event.reason() == Qt::MouseFocusReason) pg::ui::Focus(hwnd);
}

class PushButton : public QPushButton, public ControlItem {
  public:
    PushButton(HWND hwnd, QWidget* parent) : QPushButton(parent), hwnd_(hwnd) {
        setAutoDefault(false);
        connect(this, &QPushButton::clicked, this, [this] { pg::ui::Click(hwnd_); });
    }
    // Qt moves an auto-default button's default look with its own focus (the focus leaving
    // such a button takes the look away); the model's default stands instead.
    void focusInEvent(QFocusEvent* event) override {
        TellMouseFocus(hwnd_, *event);
        QPushButton::focusInEvent(event);
        ShowDefault();
    }
    void focusOutEvent(QFocusEvent* event) override {
        QPushButton::focusOutEvent(event);
        ShowDefault();
    }
    QWidget* widget() override { return this; }
    void Apply(const ControlView& view) override {
        const QString text = FromAnsi(view.text);
        if (this->text() != text) setText(text);
        modelDefault_ = view.isDefault;
        ShowDefault();
    }

  private:
    void ShowDefault() {
        if (isDefault() == modelDefault_ && autoDefault() == modelDefault_) return;
        // The style draws the default button's black frame only for an auto-default one;
        // keys never reach the button itself (the view sends them to the model).
        setAutoDefault(modelDefault_);
        setDefault(modelDefault_);
    }

    HWND hwnd_;
    bool modelDefault_ = false;
};

class RadioButton : public QRadioButton, public ControlItem {
  public:
    RadioButton(HWND hwnd, QWidget* parent) : QRadioButton(parent), hwnd_(hwnd) {
        setAutoExclusive(false);  // the model decides which one is checked
        connect(this, &QRadioButton::clicked, this, [this] { pg::ui::Click(hwnd_); });
    }
    QWidget* widget() override { return this; }
    void focusInEvent(QFocusEvent* event) override {
        TellMouseFocus(hwnd_, *event);
        QRadioButton::focusInEvent(event);
    }
    void Apply(const ControlView& view) override {
        const QString text = FromAnsi(view.text);
        if (this->text() != text) setText(text);
        if (isChecked() != view.checked) setChecked(view.checked);
    }

  private:
    HWND hwnd_;
};

// Typing goes to the model, which sets the text and raises EN_CHANGE; the text the model
// then reports is written back only when it is not one the person typed and the model has
// not caught up with yet, so the cursor and fast typing are not disturbed.
class EditField : public QLineEdit, public ControlItem {
  public:
    EditField(HWND hwnd, QWidget* parent) : QLineEdit(parent), hwnd_(hwnd) {
        setTextMargins(1, 0, 1, 0);
        connect(this, &QLineEdit::textEdited, this, [this](const QString& typed) {
            std::string text = ToAnsi(typed);
            sent_.push_back(text);
            if (sent_.size() > kMaxInFlight) sent_.pop_front();
            if (!pg::ui::Type(hwnd_, text)) {
                sent_.clear();
                ShowModelText();
            }
        });
    }
    QWidget* widget() override { return this; }
    void focusInEvent(QFocusEvent* event) override {
        TellMouseFocus(hwnd_, *event);
        QLineEdit::focusInEvent(event);
    }
    void Apply(const ControlView& view) override {
        const bool bordered = (view.style & WS_BORDER) || (view.exStyle & WS_EX_CLIENTEDGE);
        if (hasFrame() != bordered) setFrame(bordered);
        ApplyText(view);
        // The dialog manager selected the whole text (the keyboard brought the focus): what
        // the person types next replaces it, here as in the model.
        if (view.selectSerial != selectSerial_) {
            selectSerial_ = view.selectSerial;
            if (view.selected && sent_.empty()) selectAll();
        }
    }

  private:
    void ApplyText(const ControlView& view) {
        if (view.text == modelText_ && !sent_.empty()) return;  // typing still on its way
        const bool changed = view.text != modelText_;
        modelText_ = view.text;
        auto echoed = std::find(sent_.begin(), sent_.end(), view.text);
        if (echoed != sent_.end()) {
            sent_.erase(sent_.begin(), echoed + 1);
            if (!sent_.empty()) return;  // later keystrokes are still on their way
        } else if (changed) {
            sent_.clear();  // the program set a text of its own
        }
        ShowModelText();
    }

    static constexpr size_t kMaxInFlight = 256;

    void ShowModelText() {
        const QString text = FromAnsi(modelText_);
        if (this->text() == text) return;
        const auto cursor = std::min(cursorPosition(), static_cast<int>(text.size()));
        setText(text);
        setCursorPosition(cursor);
    }

    HWND hwnd_;
    std::deque<std::string> sent_;
    std::string modelText_;
    std::uint64_t selectSerial_ = 0;
};

// A static text, its lines broken as word-breaking text drawing breaks them (not as Qt's own
// layout does, which breaks a path after its ':' or a '\') and clipped to the control.
class StaticText : public QLabel, public ControlItem {
  public:
    StaticText(DWORD style, QWidget* parent) : QLabel(parent) {
        setTextFormat(Qt::PlainText);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        const DWORD type = style & SS_TYPEMASK;
        Qt::Alignment horizontal = Qt::AlignLeft;
        if (type == SS_CENTER) horizontal = Qt::AlignHCenter;
        if (type == SS_RIGHT) horizontal = Qt::AlignRight;
        setAlignment(horizontal | Qt::AlignTop);
        setWordWrap(type != SS_LEFTNOWORDWRAP);
        setContentsMargins(0, 0, 0, 0);
        setMargin(0);
        setIndent(0);
    }
    QWidget* widget() override { return this; }
    void Apply(const ControlView& view) override {
        const QString text = WithoutMnemonics(FromAnsi(view.text));
        if (this->text() != text) setText(text);
    }
    int heightForWidth(int width) const override {
        return static_cast<int>(Lines(width).size()) * fontMetrics().height();
    }
    std::vector<QString> Lines(int width) const {
        const QFontMetrics metrics = fontMetrics();
        if (!wordWrap()) return BreakLines(text(), 1 << 30, [](const QString&) { return 0; });
        return BreakLines(text(), width,
                          [&metrics](const QString& s) { return metrics.horizontalAdvance(s); });
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                       QPalette::WindowText));
        const QFontMetrics metrics = fontMetrics();
        int top = 0;
        for (const QString& line : Lines(width())) {
            if (top >= height()) break;
            const int lineWidth = metrics.horizontalAdvance(line);
            int left = 0;
            if (alignment() & Qt::AlignHCenter) left = (width() - lineWidth) / 2;
            if (alignment() & Qt::AlignRight) left = width() - lineWidth;
            painter.drawText(left, top + metrics.ascent(), line);
            top += metrics.height();
        }
    }
};

class IconItem : public QLabel, public ControlItem {
  public:
    explicit IconItem(QWidget* parent) : QLabel(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    QWidget* widget() override { return this; }
    void Apply(const ControlView& view) override {
        if (view.icon == shown_) return;
        shown_ = view.icon;
        setPixmap(view.icon ? QPixmap::fromImage(IconImage(*view.icon)) : QPixmap());
    }

  private:
    const ICONDEF* shown_ = nullptr;
};

// Frames and anything the program paints itself: the frame as the static control draws it,
// then the last committed display list in the control's client area.
class PaintedItem : public QWidget, public ControlItem {
  public:
    explicit PaintedItem(QWidget* parent) : QWidget(parent) {}
    QWidget* widget() override { return this; }
    void Apply(const ControlView& view) override {
        const bool changed = view.paintSerial != view_.paintSerial || view.style != view_.style ||
                             view.paint.size() != view_.paint.size();
        view_ = view;
        if (changed) update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.fillRect(rect(), palette().color(QPalette::Window));

        const QRect client = ClientRect();
        if (view_.style & SS_SUNKEN) {
            // The static edge: shadow above and left, highlight below and right.
            painter.fillRect(QRect(0, 0, width(), 1), QColor(128, 128, 128));
            painter.fillRect(QRect(0, 0, 1, height()), QColor(128, 128, 128));
            painter.fillRect(QRect(0, height() - 1, width(), 1), Qt::white);
            painter.fillRect(QRect(width() - 1, 0, 1, height()), Qt::white);
        }
        if ((view_.style & SS_TYPEMASK) == SS_BLACKFRAME) {
            painter.fillRect(QRect(client.left(), client.top(), client.width(), 1), Qt::black);
            painter.fillRect(QRect(client.left(), client.bottom(), client.width(), 1), Qt::black);
            painter.fillRect(QRect(client.left(), client.top(), 1, client.height()), Qt::black);
            painter.fillRect(QRect(client.right(), client.top(), 1, client.height()), Qt::black);
        }
        painter.setClipRect(client);
        painter.translate(client.topLeft());
        PaintDisplayList(painter, view_.paint);
    }

  private:
    QRect ClientRect() const {
        const RECT& c = view_.client;
        if (c.right <= c.left || c.bottom <= c.top) return rect();
        return QRect(QPoint(c.left, c.top), QPoint(c.right - 1, c.bottom - 1));
    }

    ControlView view_;
};

bool IsFrame(DWORD type) {
    return type >= 0x04 && type <= 0x09;
}  // SS_BLACKRECT..SS_WHITEFRAME

}  // namespace

QRect ControlGeometry(const ControlView& view) {
    QRect rect(QPoint(view.rect.left, view.rect.top),
               QPoint(view.rect.right - 1, view.rect.bottom - 1));
    if (view.windowClass == DLGCLASS_STATIC && (view.style & SS_TYPEMASK) == SS_ICON &&
        view.icon != nullptr) {
        rect.setSize(QSize(view.icon->width, view.icon->height));
    }
    return rect;
}

ControlItem* MakeControl(const ControlView& view, QWidget* parent) {
    ControlItem* item = nullptr;
    if (view.windowClass == DLGCLASS_BUTTON) {
        if ((view.style & BS_TYPEMASK) == BS_AUTORADIOBUTTON) {
            item = new RadioButton(view.hwnd, parent);
        } else {
            item = new PushButton(view.hwnd, parent);
        }
    } else if (view.windowClass == DLGCLASS_EDIT) {
        item = new EditField(view.hwnd, parent);
    } else {
        const DWORD type = view.style & SS_TYPEMASK;
        if (type == SS_ICON) {
            item = new IconItem(parent);
        } else if (IsFrame(type) || type == SS_OWNERDRAW || !view.paint.empty()) {
            item = new PaintedItem(parent);
        } else {
            item = new StaticText(view.style, parent);
        }
    }
    item->widget()->setFont(DialogFont());
    return item;
}

}  // namespace pg::qtview
