// The folder browser of the model, as the shell's "Browse for Folder" looks: the title text,
// a tree of the machine's drives and their folders (file-system folders only), OK and Cancel.
// It opens at the folder the model gives (the nearest existing one on its way) and answers
// with the chosen folder's path in the machine's form, or a cancel. Folders are listed on
// the Qt thread as they are expanded: the view starts no threads of its own.
#pragma once

#include <QWidget>

#include "platform/qt/top_window.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace pg::qtview {

class BrowserWindow : public QWidget, public TopWindow {
  public:
    explicit BrowserWindow(HWND hwnd);

    QWidget* widget() override { return this; }
    void Apply(const pg::ui::WindowView& view) override;
    bool Key(pg::ui::Key key) override;

    // The host folder the browser starts from for a machine path: the deepest existing
    // folder on its way, else the folder of drive C:.
    static QString StartFolder(const std::string& machinePath);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void Build(const pg::ui::WindowView& view);
    void AddDrives();
    void Fill(QTreeWidgetItem* item);
    void Reveal(const QString& hostFolder);
    void Answer(bool ok);

    bool built_ = false;
    bool answered_ = false;
    QTreeWidget* tree_ = nullptr;
    QPushButton* ok_ = nullptr;
};

}  // namespace pg::qtview
