// The classic look the wizard's windows expect: the dialog font, the system font, the
// system colours, and the window style.
#pragma once

#include <QColor>
#include <QFont>

#include "platform/win32.h"

class QApplication;

namespace pg::qtview {

// COLORREF is 0x00BBGGRR.
QColor FromColorRef(COLORREF color);

// Stands in for MS Sans Serif 8 at 96 DPI, whose base units (6 x 13) fix the geometry:
// a sans face at 11 pixels, narrowed a little so that the templates' texts fit as they did.
QFont DialogFont();
// Stands in for the stock SYSTEM_FONT: bold, one bitmap-like weight, no smoothing.
QFont SystemFont();
// The font of a stock font index recorded in a display list.
QFont StockFont(int index);

// Applies the classic style, palette and dialog font to the whole application.
void ApplyClassicLook(QApplication& app);

}  // namespace pg::qtview
