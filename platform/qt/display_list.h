// Replays a control's recorded drawing calls with QPainter, pixel for pixel.
#pragma once

#include <vector>

#include "platform/ui/host.h"

class QPainter;

namespace pg::qtview {

// Coordinates are the control's client pixels; the painter is set up for that origin.
void PaintDisplayList(QPainter& painter, const std::vector<pg::ui::PaintOp>& ops);

}  // namespace pg::qtview
