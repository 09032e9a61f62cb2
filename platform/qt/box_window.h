// A message box of the model: caption, text with its line breaks, the buttons of its type
// (OK, or Yes and No) and no icon.
#pragma once

#include <QWidget>

#include "platform/qt/top_window.h"

class QLabel;
class QPushButton;

namespace pg::qtview {

class BoxWindow : public QWidget, public TopWindow {
  public:
    explicit BoxWindow(HWND hwnd);

    QWidget* widget() override { return this; }
    void Apply(const pg::ui::WindowView& view) override;
    bool Key(pg::ui::Key key) override;
    bool Letter(char letter, bool alt) override;

    // The button ids the box offers, in order; the first is the default.
    const std::vector<int>& buttonIds() const { return ids_; }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void Build(const pg::ui::WindowView& view);
    void Answer(int id);

    bool built_ = false;
    bool answered_ = false;
    bool yesNo_ = false;
    QLabel* text_ = nullptr;
    std::vector<int> ids_;
    std::vector<QPushButton*> buttons_;
    int focus_ = 0;  // the model's focused answer as last shown
};

}  // namespace pg::qtview
