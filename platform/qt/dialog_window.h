// A dialog of the model (a page or the copy-error dialog) as a top-level widget whose client
// area is exactly the model's client size, with one child widget per control.
#pragma once

#include <QWidget>

#include <map>

#include "platform/qt/controls.h"
#include "platform/qt/top_window.h"

namespace pg::qtview {

class DialogWindow : public QWidget, public TopWindow {
  public:
    explicit DialogWindow(HWND hwnd);

    QWidget* widget() override { return this; }
    void Apply(const pg::ui::WindowView& view) override;
    bool Key(pg::ui::Key key) override;
    bool Letter(char letter, bool alt) override;
    QWidget* ControlWidget(HWND control) const override;
    QWidget* ClientWidget() override;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void ApplyControls(const pg::ui::WindowView& view);

    class Client;
    Client* client_;
    std::map<HWND, ControlItem*> controls_;
    int border_ = 0;  // a modal frame the view draws itself (no caption)
    bool placed_ = false;
    HWND focus_ = nullptr;  // the model's focus as last given to the widgets
    bool focusShown_ = false;
    int x_ = 0, y_ = 0;
};

}  // namespace pg::qtview
