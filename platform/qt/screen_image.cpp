/*
 * Paints window pictures into one image in the order given, so a later window covers an earlier
 * one. For a decorated window, the frame and caption are painted first and the content is then
 * laid inside them. The outer size worked out in DrawDecoration and the offset from
 * DecoratedClientOffset rest on the same two metrics and must change together.
 */
#include "platform/qt/screen_image.h"

#include <QLinearGradient>
#include <QPainter>

#include "platform/qt/look.h"
#include "platform/qt/top_window.h"

namespace pg::qtview {
namespace {

const QColor kDesktop(0, 128, 128);

// The bottom and right strips are painted last, so bottomRight also owns the top-right and
// bottom-left corner pixels.
void Ring(QPainter& painter, QRect r, int inset, QColor topLeft, QColor bottomRight) {
    r.adjust(inset, inset, -inset, -inset);
    painter.fillRect(QRect(r.left(), r.top(), r.width(), 1), topLeft);
    painter.fillRect(QRect(r.left(), r.top(), 1, r.height()), topLeft);
    painter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
    painter.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
}

void DrawCloseBox(QPainter& painter, QRect box) {
    painter.fillRect(box, QColor(192, 192, 192));
    Ring(painter, box, 0, Qt::white, Qt::black);
    Ring(painter, box, 1, QColor(223, 223, 223), QColor(128, 128, 128));
    // The cross: two 2-pixel diagonals, as the classic caption button draws it.
    const int cx = box.left() + 4, cy = box.top() + 3;
    // Seven rows of two pixels span columns left + 4 to left + 11, which leaves four free on each
    // side of a 16-pixel box.
    for (int i = 0; i < 7; ++i) {
        painter.fillRect(QRect(cx + i, cy + i, 2, 1), Qt::black);
        painter.fillRect(QRect(cx + 6 - i, cy + i, 2, 1), Qt::black);
    }
}

void DrawDecoration(QPainter& painter, const ComposedWindow& window) {
    // Content of 300 x 200 gives an outer size of 306 x 224.
    const QSize size(window.content.width() + 2 * kDialogFrame,
                     window.content.height() + 2 * kDialogFrame + kCaptionHeight);
    const QRect outer(window.outer, size);
    painter.fillRect(outer, QColor(192, 192, 192));
    Ring(painter, outer, 0, QColor(192, 192, 192), Qt::black);
    Ring(painter, outer, 1, Qt::white, QColor(128, 128, 128));

    // One row short of the caption height, so a grey line stays between bar and content.
    const QRect bar(outer.left() + kDialogFrame, outer.top() + kDialogFrame,
                    outer.width() - 2 * kDialogFrame, kCaptionHeight - 1);
    QLinearGradient gradient(bar.topLeft(), bar.topRight());
    gradient.setColorAt(0, window.active ? QColor(0, 0, 128) : QColor(128, 128, 128));
    gradient.setColorAt(1, window.active ? QColor(16, 132, 208) : QColor(192, 192, 192));
    painter.fillRect(bar, gradient);

    QFont font = DialogFont();
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    painter.setPen(window.active ? Qt::white : QColor(212, 208, 200));
    painter.drawText(bar.adjusted(3, 0, -20, 0), Qt::AlignLeft | Qt::AlignVCenter, window.caption);
    if (window.closeBox) {
        DrawCloseBox(painter, QRect(bar.right() - 17, bar.top() + 2, 16, 14));
    }
}

}  // namespace

QPoint DecoratedClientOffset() {
    return QPoint(kDialogFrame, kDialogFrame + kCaptionHeight);
}

QImage ComposeScreen(QSize screen, const std::vector<ComposedWindow>& windows) {
    QImage image(screen, QImage::Format_RGB32);
    image.fill(kDesktop);
    QPainter painter(&image);
    for (const auto& window : windows) {
        QPoint contentAt = window.outer;
        if (window.decorated) {
            DrawDecoration(painter, window);
            contentAt += DecoratedClientOffset();
        }
        // Must follow the decoration, whose grey fill covers the content area too.
        painter.drawImage(contentAt, window.content);
    }
    return image;
}

}  // namespace pg::qtview
