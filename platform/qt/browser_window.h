// The folder browser of the model: a directory-only file dialog that starts from the
// machine path it is given and answers with the chosen folder in the machine's path form.
#pragma once

#include <QFileDialog>

#include "platform/qt/top_window.h"

namespace pg::qtview {

class BrowserWindow : public QFileDialog, public TopWindow {
  public:
    explicit BrowserWindow(HWND hwnd);

    QWidget* widget() override { return this; }
    void Apply(const pg::ui::WindowView& view) override;
    bool Key(pg::ui::Key) override { return false; }  // the file dialog's own keys

    // The host folder the browser starts from for a machine path: the deepest existing
    // folder on its way, else the folder of drive C:.
    static QString StartFolder(const std::string& machinePath);

  private:
    bool started_ = false;
    bool answered_ = false;
};

}  // namespace pg::qtview
