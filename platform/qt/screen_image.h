// The screen composed from the windows' own pictures, for platforms without a real screen
// to grab (offscreen): the desktop, then each window bottom first with the frame and caption
// that a window manager would draw.
#pragma once

#include <QImage>
#include <QPoint>
#include <QString>

#include <vector>

namespace pg::qtview {

struct ComposedWindow {
    QPoint outer;           // top-left of the outer frame
    QImage content;         // what the widget draws (the client area, or all of a frameless one)
    bool decorated = true;  // frame and caption drawn here
    QString caption;
    bool active = false;
    bool closeBox = false;
};

QImage ComposeScreen(QSize screen, const std::vector<ComposedWindow>& windows);

// Where the content of a decorated window starts, from its outer top-left.
QPoint DecoratedClientOffset();

}  // namespace pg::qtview
