// What the view keeps for each top-level window of the model, whatever its kind.
#pragma once

#include <QWidget>

#include "platform/ui/host.h"

namespace pg::qtview {

class TopWindow {
  public:
    explicit TopWindow(HWND hwnd) : hwnd_(hwnd) {}
    virtual ~TopWindow() = default;
    TopWindow(const TopWindow&) = delete;
    TopWindow& operator=(const TopWindow&) = delete;

    HWND hwnd() const { return hwnd_; }
    virtual QWidget* widget() = 0;

    // Brings the widget in line with the model's view of the window.
    virtual void Apply(const pg::ui::WindowView& view) = 0;

    // A key pressed in the window; false lets Qt handle the key.
    virtual bool Key(pg::ui::Key key) = 0;
    // A mnemonic letter (bare or with Alt); false lets Qt handle the key.
    virtual bool Letter(char /*letter*/, bool /*alt*/) { return false; }

    // The control widget of a model control, if this window has it.
    virtual QWidget* ControlWidget(HWND /*control*/) const { return nullptr; }

    // The client area: where the model's client pixels start.
    virtual QWidget* ClientWidget() { return widget(); }

    // A window with a modal child up takes no input.
    bool inputEnabled() const { return inputEnabled_; }
    bool hasCaption() const { return hasCaption_; }
    bool hasCloseBox() const { return hasCloseBox_; }
    const QString& caption() const { return caption_; }

  protected:
    bool inputEnabled_ = true;
    bool hasCaption_ = true;
    bool hasCloseBox_ = true;
    QString caption_;

  private:
    HWND hwnd_;
};

// The outer frame of a window: whether it is drawn by the window system (a caption) or by
// the view itself (a modal frame without a caption), and Windows' metrics for it.
inline constexpr int kDialogFrame = 3;  // SM_CXDLGFRAME
inline constexpr int kCaptionHeight = 18;

Qt::WindowFlags WindowFlagsFor(DWORD style, bool topmost, bool hasOwner);

}  // namespace pg::qtview
