#include "platform/qt/look.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace pg::qtview {

QColor FromColorRef(COLORREF color) {
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

QFont DialogFont() {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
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

QFont StockFont(int index) {
    return index == SYSTEM_FONT ? SystemFont() : DialogFont();
}

void ApplyClassicLook(QApplication& app) {
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Windows"))) app.setStyle(style);

    const QColor face = FromColorRef(GetSysColor(COLOR_BTNFACE));
    const QColor faceText = FromColorRef(GetSysColor(COLOR_BTNTEXT));
    const QColor window = FromColorRef(GetSysColor(COLOR_WINDOW));
    const QColor windowText = FromColorRef(GetSysColor(COLOR_WINDOWTEXT));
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
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(128, 128, 128));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(128, 128, 128));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(128, 128, 128));
    app.setPalette(palette);
    app.setFont(DialogFont());
}

}  // namespace pg::qtview
