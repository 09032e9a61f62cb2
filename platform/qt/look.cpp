/*
 * Turns Win32 colours and stock font indices into Qt's, and gives the application its classic
 * style, palette and font. DialogFont and SystemFont serve both sides: ApplyClassicLook hands
 * their character widths to the model, and painting takes the same fonts through StockFont, so a
 * change to either font moves measured and drawn text together. DialogStyle holds no colours of
 * its own: it paints with the palette carried by each button's option. Font metrics need a running
 * QApplication, so ApplyClassicLook comes after its construction.
 */
#include "platform/qt/look.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>

#include <string>

#include "platform/qt/ansi_text.h"
#include "platform/ui/text_metrics.h"

namespace pg::qtview {
namespace {

// The classic style, but the default push button drawn over its whole rectangle: a black
// frame round the raised face (pressed: a grey frame inside it, the face flat). Qt's own
// drawing of it comes out a pixel short below.
class DialogStyle : public QProxyStyle {
  public:
    // QProxyStyle takes ownership of base, which also draws everything that drawControl passes on.
    explicit DialogStyle(QStyle* base) : QProxyStyle(base) {}

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        // The cast gives null for a null option or one of another type, so button is tested before
        // its features are read.
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        if (element != CE_PushButtonBevel || !button ||
            !(button->features & QStyleOptionButton::DefaultButton)) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        const QRect r = button->rect;
        const QPalette& palette = button->palette;
        painter->fillRect(r, palette.color(QPalette::Button));
        // The bottom and right strips are painted last, so the top-right and bottom-left corners
        // take bottomRight. QRect's right() and bottom() are the last pixels inside, so no strip
        // leaves the rectangle.
        auto ring = [&](const QRect& a, const QColor& topLeft, const QColor& bottomRight) {
            painter->fillRect(QRect(a.left(), a.top(), a.width(), 1), topLeft);
            painter->fillRect(QRect(a.left(), a.top(), 1, a.height()), topLeft);
            painter->fillRect(QRect(a.left(), a.bottom(), a.width(), 1), bottomRight);
            painter->fillRect(QRect(a.right(), a.top(), 1, a.height()), bottomRight);
        };
        ring(r, palette.color(QPalette::Shadow), palette.color(QPalette::Shadow));
        // One pixel in on each side: a 75 x 23 button leaves a 73 x 21 ring at (1, 1), just inside
        // the black frame.
        const QRect inner = r.adjusted(1, 1, -1, -1);
        if (button->state & (State_Sunken | State_On)) {
            ring(inner, palette.color(QPalette::Dark), palette.color(QPalette::Dark));
        } else {
            ring(inner, palette.color(QPalette::Light), palette.color(QPalette::Dark));
        }
    }
};

}  // namespace

// Red is the lowest byte: 0x00800000 gives (0, 0, 128), a dark blue. The top byte is ignored.
QColor FromColorRef(COLORREF color) {
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

QFont DialogFont() {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    // 8 * 96 / 72 is 10.67, rounded to 11. A size in pixels keeps the text the same whatever DPI
    // the screen reports.
    font.setPixelSize(11);  // 8 points at 96 DPI
    font.setStretch(94);    // average width 6, as MS Sans Serif's
    font.setWeight(QFont::Normal);
    return font;
}

QFont SystemFont() {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif, QFont::NoAntialias);
    font.setPixelSize(13);
    font.setWeight(QFont::Bold);
    return font;
}

// Any index other than SYSTEM_FONT gets the dialog font, so no index is left without one.
QFont StockFont(int index) {
    return index == SYSTEM_FONT ? SystemFont() : DialogFont();
}

namespace {

// What the model measures text with (GetTextExtentPoint32A): the widths the view draws with.
pg::ui::FontMetrics MetricsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    pg::ui::FontMetrics out;
    // Each byte goes through FromAnsi, as drawn text does, so bytes from 128 up are measured as
    // the characters they show. Widths below 32 are not set here.
    for (int c = 32; c < 256; ++c)
        out.widths[static_cast<std::size_t>(c)] =
            metrics.horizontalAdvance(FromAnsi(std::string(1, static_cast<char>(c))));
    out.height = metrics.height();
    return out;
}

}  // namespace

void ApplyClassicLook(QApplication& app) {
    pg::ui::SetFontMetrics(DEFAULT_GUI_FONT, MetricsOf(DialogFont()));
    pg::ui::SetFontMetrics(SYSTEM_FONT, MetricsOf(SystemFont()));
    // The factory returns null for a style it does not have; the application then keeps its
    // current style but still gets the palette and font below. setStyle takes ownership of the new
    // style.
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Windows")))
        app.setStyle(new DialogStyle(style));

    const QColor face = FromColorRef(GetSysColor(COLOR_BTNFACE));
    const QColor faceText = FromColorRef(GetSysColor(COLOR_BTNTEXT));
    const QColor window = FromColorRef(GetSysColor(COLOR_WINDOW));
    const QColor windowText = FromColorRef(GetSysColor(COLOR_WINDOWTEXT));
    // The constructor derives a full palette from the face colour; the calls below replace the
    // roles that must be exact.
    QPalette palette(face);
    palette.setColor(QPalette::Window, face);
    palette.setColor(QPalette::Button, face);
    palette.setColor(QPalette::WindowText, faceText);
    palette.setColor(QPalette::ButtonText, faceText);
    palette.setColor(QPalette::Base, window);
    palette.setColor(QPalette::Text, windowText);
    palette.setColor(QPalette::Light, QColor(255, 255, 255));
    palette.setColor(QPalette::Midlight, QColor(223, 223, 223));
    palette.setColor(QPalette::Mid, QColor(160, 160, 160));
    palette.setColor(QPalette::Dark, QColor(128, 128, 128));
    palette.setColor(QPalette::Shadow, QColor(0, 0, 0));
    palette.setColor(QPalette::Highlight, QColor(0, 0, 128));
    palette.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
    // setColor without a group sets a role for all groups, so the disabled greys must follow the
    // general text colours or be overwritten by them.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(128, 128, 128));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(128, 128, 128));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(128, 128, 128));
    app.setPalette(palette);
    app.setFont(DialogFont());
}

}  // namespace pg::qtview
