/*
 * Shows one message box of the model as a fixed-size Qt window. The first Apply builds the
 * controls from the view; later ones only update visibility, input and the focused button. Clicks
 * and the close box go through Answer, while keys and letters are passed to the model, which
 * decides what they do. Once an answer is accepted, answered_ blocks further input and keeps the
 * box hidden.
 */
#include "platform/qt/box_window.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

#include "platform/qt/ansi_text.h"
#include "platform/qt/dialog_window.h"
#include "platform/qt/look.h"

namespace pg::qtview {
namespace {

// Windows' message-box metrics at 96 DPI with the dialog font.
constexpr int kMargin = 12;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 6;
constexpr int kTextToButtons = 14;
constexpr int kBottomMargin = 10;

}  // namespace

BoxWindow::BoxWindow(HWND hwnd) : QWidget(nullptr), TopWindow(hwnd) {
    setAutoFillBackground(true);
}

void BoxWindow::Build(const pg::ui::WindowView& view) {
    built_ = true;
    // The mask drops the icon and default-button flags that share boxType. A type other than
    // MB_YESNO gets the single OK button.
    yesNo_ = (view.boxType & MB_TYPEMASK) == MB_YESNO;
    hasCaption_ = true;
    hasCloseBox_ = !yesNo_;  // a box without a Cancel-like answer has its close box disabled
    caption_ = FromAnsi(view.caption);
    setWindowTitle(caption_);
    setWindowFlags(WindowFlagsFor(WS_CAPTION | (yesNo_ ? 0u : WS_SYSMENU), view.topmost,
                                  view.owner != nullptr));

    const QFont font = DialogFont();
    const QFontMetrics metrics(font);
    const QString text = FromAnsi(view.boxText);
    // Text wraps at five eighths of the screen, but not below 200 pixels: a 1024-pixel screen
    // allows 640. The tall rectangle below leaves the height to the wrapping.
    const int maxTextWidth = std::max(200, GetSystemMetrics(SM_CXSCREEN) * 5 / 8);
    const QRect textRect = metrics.boundingRect(QRect(0, 0, maxTextWidth, 100000),
                                                Qt::AlignLeft | Qt::TextWordWrap, text);

    std::vector<QString> labels;
    if (yesNo_) {
        ids_ = {IDYES, IDNO};
        labels = {QStringLiteral("&Yes"), QStringLiteral("&No")};
    } else {
        ids_ = {IDOK};
        labels = {QStringLiteral("OK")};
    }
    // Yes and No take 2 * 75 + 6 = 156 pixels. With text 100 wide the client is 156 + 24 = 180
    // wide, and the buttons start at x = 12.
    const int buttonsWidth = static_cast<int>(ids_.size()) * kButtonWidth +
                             static_cast<int>(ids_.size() - 1) * kButtonGap;
    const int width = std::max(textRect.width(), buttonsWidth) + 2 * kMargin;
    const int buttonsTop = kMargin + textRect.height() + kTextToButtons;
    const int height = buttonsTop + kButtonHeight + kBottomMargin;

    text_ = new QLabel(this);
    text_->setTextFormat(Qt::PlainText);
    text_->setFont(font);
    text_->setWordWrap(true);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text_->setText(text);
    text_->setGeometry(kMargin, kMargin, width - 2 * kMargin, textRect.height());

    int x = (width - buttonsWidth) / 2;
    for (size_t i = 0; i < ids_.size(); ++i) {
        auto* button = new QPushButton(labels[i], this);
        button->setObjectName(QStringLiteral("box-button-%1").arg(ids_[i]));
        button->setFont(font);
        // Keeps Qt from moving the default mark with the focus; Apply sets it from the model.
        button->setAutoDefault(false);
        button->setDefault(i == 0);
        button->setGeometry(x, buttonsTop, kButtonWidth, kButtonHeight);
        const int id = ids_[i];
        connect(button, &QPushButton::clicked, this, [this, id] { Answer(id); });
        buttons_.push_back(button);
        x += kButtonWidth + kButtonGap;
    }
    setFixedSize(width, height);

    // Sized to its text here, so centred on the screen here, as Windows centres a box.
    const int screenW = GetSystemMetrics(SM_CXSCREEN);
    const int screenH = GetSystemMetrics(SM_CYSCREEN);
    // setFixedSize covers the client area only, so the frame and caption are added before
    // centring.
    const int outerW = width + 2 * kDialogFrame;
    const int outerH = height + 2 * kDialogFrame + kCaptionHeight;
    move((screenW - outerW) / 2, (screenH - outerH) / 2);
}

void BoxWindow::Apply(const pg::ui::WindowView& view) {
    if (!built_) Build(view);
    inputEnabled_ = view.enabled;
    // An answered box stays hidden even if a later view still calls it visible.
    const bool show = view.visible && !answered_;
    if (isVisible() != show) setVisible(show);
    if (view.boxFocus != focus_) {
        // The model's focused button is the drawn default, as the dialog manager draws it.
        focus_ = view.boxFocus;
        for (std::size_t i = 0; i < ids_.size(); ++i) {
            const bool focused = ids_[i] == focus_;
            buttons_[i]->setDefault(focused);
            if (focused) buttons_[i]->setFocus(Qt::OtherFocusReason);
        }
    }
}

void BoxWindow::Answer(int id) {
    // A disabled box, such as one behind another modal window, drops the answer.
    if (answered_ || !inputEnabled_) return;
    // A refused answer leaves the box open for another try. Hiding is left to the next Apply.
    if (pg::ui::AnswerBox(hwnd(), id)) answered_ = true;
}

bool BoxWindow::Key(pg::ui::Key key) {
    // Input that is dropped here still counts as handled.
    if (answered_ || !inputEnabled_) return true;
    pg::ui::PressKey(hwnd(), key);
    return true;
}

bool BoxWindow::Letter(char letter, bool alt) {
    if (answered_ || !inputEnabled_) return true;
    pg::ui::PressLetter(hwnd(), letter, alt);
    return true;
}

void BoxWindow::closeEvent(QCloseEvent* event) {
    // Qt must not close the widget by itself; the box goes away through the model's answer. A
    // Yes/No box has no answer that closing could stand for.
    event->ignore();
    if (!yesNo_) Answer(IDOK);
}

}  // namespace pg::qtview
