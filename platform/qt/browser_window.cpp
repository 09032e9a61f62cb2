#include "platform/qt/browser_window.h"

#include <QDir>
#include <QFileInfo>

#include "platform/files/machine.h"
#include "platform/qt/ansi_text.h"

namespace pg::qtview {

BrowserWindow::BrowserWindow(HWND hwnd) : QFileDialog(nullptr), TopWindow(hwnd) {
    setFileMode(QFileDialog::Directory);
    setOption(QFileDialog::ShowDirsOnly, true);
    setOption(QFileDialog::DontUseNativeDialog, true);
    setOption(QFileDialog::DontResolveSymlinks, true);  // keep paths under the drive links
    setAcceptMode(QFileDialog::AcceptOpen);
    connect(this, &QDialog::finished, this, [this](int result) {
        if (answered_) return;
        answered_ = true;
        std::optional<std::string> chosen;
        if (result == QDialog::Accepted && !selectedFiles().isEmpty()) {
            const QString folder = QDir::cleanPath(selectedFiles().front());
            chosen = pg::machine::ToMachine(folder.toLocal8Bit().toStdString());
        }
        pg::ui::AnswerBrowse(this->hwnd(), chosen);
    });
}

QString BrowserWindow::StartFolder(const std::string& machinePath) {
    if (auto host = pg::machine::ToHost(machinePath)) {
        QString folder = QDir::cleanPath(QString::fromLocal8Bit(*host));
        while (!folder.isEmpty()) {
            if (QFileInfo(folder).isDir()) return folder;
            const QString parent = QFileInfo(folder).path();
            if (parent == folder) break;
            folder = parent;
        }
    }
    if (auto drive = pg::machine::ToHost("C:\\"))
        return QDir::cleanPath(QString::fromLocal8Bit(*drive));
    return QDir::rootPath();
}

void BrowserWindow::Apply(const pg::ui::WindowView& view) {
    inputEnabled_ = view.enabled;
    if (!started_) {
        started_ = true;
        caption_ = FromAnsi(view.browseTitle.empty() ? view.caption : view.browseTitle);
        setWindowTitle(caption_);
        setDirectory(StartFolder(view.browseInitial));
        setWindowFlag(Qt::WindowStaysOnTopHint, view.topmost);
    }
    const bool show = view.visible && !answered_;
    if (isVisible() != show) setVisible(show);
}

}  // namespace pg::qtview
