#include "platform/qt/display_list.h"

#include <QFontMetrics>
#include <QPainter>

#include "platform/qt/ansi_text.h"
#include "platform/qt/look.h"

namespace pg::qtview {
namespace {

// Rectangle covers [left, right) x [top, bottom), a pen drawing its outermost ring. Without a
// pen GDI fills one pixel less to the right and below, where the outline would have been:
// what is drawn there stays.
void PaintRectangle(QPainter& painter, const pg::ui::PaintOp& op) {
    const int shrink = op.outline ? 0 : 1;
    const QRect area(QPoint(op.rect.left, op.rect.top),
                     QPoint(op.rect.right - 1 - shrink, op.rect.bottom - 1 - shrink));
    if (area.isEmpty()) return;
    if (op.fill) painter.fillRect(area, FromColorRef(*op.fill));
    if (op.outline) {
        const QColor pen = FromColorRef(*op.outline);
        painter.fillRect(QRect(area.left(), area.top(), area.width(), 1), pen);
        painter.fillRect(QRect(area.left(), area.bottom(), area.width(), 1), pen);
        painter.fillRect(QRect(area.left(), area.top(), 1, area.height()), pen);
        painter.fillRect(QRect(area.right(), area.top(), 1, area.height()), pen);
    }
}

void PaintText(QPainter& painter, const pg::ui::PaintOp& op) {
    const QString text = FromAnsi(op.text);
    const QFont font = StockFont(op.font);
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(text);

    int left = op.x;
    if ((op.align & TA_CENTER) == TA_CENTER) {
        left = op.x - width / 2;
    } else if ((op.align & TA_CENTER) == TA_RIGHT) {
        left = op.x - width;
    }
    int baseline = op.y + metrics.ascent();
    if ((op.align & TA_BASELINE) == TA_BASELINE) {
        baseline = op.y;
    } else if ((op.align & TA_BASELINE) == TA_BOTTOM) {
        baseline = op.y - metrics.descent();
    }
    if (op.bkMode == OPAQUE) {
        // The device context's background colour is white until a program changes it.
        painter.fillRect(QRect(left, baseline - metrics.ascent(), width, metrics.height()),
                         Qt::white);
    }
    painter.setFont(font);
    painter.setPen(FromColorRef(op.textColor));
    painter.drawText(QPoint(left, baseline), text);
}

}  // namespace

void PaintDisplayList(QPainter& painter, const std::vector<pg::ui::PaintOp>& ops) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const auto& op : ops) {
        if (op.kind == pg::ui::PaintOp::Kind::Rectangle) {
            PaintRectangle(painter, op);
        } else {
            PaintText(painter, op);
        }
    }
    painter.restore();
}

}  // namespace pg::qtview
