// One widget per control of a dialog, made from the model's view of the control.
#pragma once

#include <QWidget>

#include "platform/ui/host.h"

namespace pg::qtview {

class ControlItem {
  public:
    virtual ~ControlItem() = default;
    virtual QWidget* widget() = 0;
    // Text, state and painting; the caller has placed the widget already.
    virtual void Apply(const pg::ui::ControlView& view) = 0;
};

// A widget fitting the control's class and style, as a child of parent.
ControlItem* MakeControl(const pg::ui::ControlView& view, QWidget* parent);

// Where the widget of a control goes in its dialog's client area. An icon control takes
// the size of its icon, as a Windows icon control does.
QRect ControlGeometry(const pg::ui::ControlView& view);

}  // namespace pg::qtview
