/*
 * Lets the user pick a folder from a tree of the machine's drives and reports the choice to the
 * model. The first Apply builds the controls, adds the drives and opens the tree at the starting
 * folder. Items carry host paths, and their subfolders are read only when they are first expanded.
 * Answer turns the selected host path back into a machine path; cancelling sends no path.
 */
#include "platform/qt/browser_window.h"

#include <QCloseEvent>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include "platform/files/machine.h"
#include "platform/qt/ansi_text.h"
#include "platform/qt/look.h"

namespace pg::qtview {
namespace {

// Item data in column 0: the folder's host path, and whether its subfolders have been added.
constexpr int kHostPath = Qt::UserRole;
constexpr int kFilled = Qt::UserRole + 1;
constexpr int kWidth = 320, kHeight = 360;  // the model's client size of the browser

QString HostOf(const std::string& machinePath) {
    auto host = pg::machine::ToHost(machinePath);
    // An empty string means the machine path has no host counterpart; callers test for it.
    return host ? QDir::cleanPath(QString::fromLocal8Bit(*host)) : QString();
}

// True when the folder holds a folder: only such a folder shows a "+" to open it.
bool HasSubfolder(const QString& hostPath) {
    // The filters match those in Fill, so the "+" agrees with what opening the folder lists. The
    // search stops at the first hit.
    QDirIterator it(hostPath, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    return it.hasNext();
}

QTreeWidgetItem* NewItem(const QString& text, const QString& hostPath) {
    auto* item = new QTreeWidgetItem(QStringList{text});
    item->setData(0, kHostPath, hostPath);
    item->setData(0, kFilled, false);
    // The indicator is forced because the item has no children yet; without it the user could not
    // expand the item and trigger Fill.
    item->setChildIndicatorPolicy(HasSubfolder(hostPath) ? QTreeWidgetItem::ShowIndicator
                                                         : QTreeWidgetItem::DontShowIndicator);
    return item;
}

}  // namespace

BrowserWindow::BrowserWindow(HWND hwnd) : QWidget(nullptr), TopWindow(hwnd) {
    setAutoFillBackground(true);
}

// Climbs from the wanted folder to the nearest one that exists: if /a/b/c is missing but /a/b is
// there, /a/b is used. Falls back to the root of C:.
QString BrowserWindow::StartFolder(const std::string& machinePath) {
    QString folder = HostOf(machinePath);
    while (!folder.isEmpty()) {
        if (QFileInfo(folder).isDir()) return folder;
        const QString parent = QFileInfo(folder).path();
        // The parent of the root is the root itself, so without this test the loop would not end.
        if (parent == folder) break;
        folder = parent;
    }
    return HostOf("C:\\");
}

void BrowserWindow::Build(const pg::ui::WindowView& view) {
    built_ = true;
    caption_ = FromAnsi(view.caption);
    setWindowTitle(caption_);
    setWindowFlags(WindowFlagsFor(WS_CAPTION | WS_SYSMENU, view.topmost, view.owner != nullptr));

    auto* title = new QLabel(FromAnsi(view.browseTitle), this);
    title->setTextFormat(Qt::PlainText);
    title->setGeometry(12, 10, kWidth - 24, 30);
    title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    title->setWordWrap(true);

    tree_ = new QTreeWidget(this);
    tree_->setHeaderHidden(true);
    tree_->setRootIsDecorated(true);
    tree_->header()->setStretchLastSection(true);
    // The tree ends at 44 + 270 = 314, which leaves 11 pixels above the buttons at 325.
    tree_->setGeometry(12, 44, kWidth - 24, kHeight - 44 - 46);
    // Must be connected before Reveal runs, which relies on this signal to load each level it
    // opens.
    connect(tree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { Fill(item); });
    connect(tree_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { ok_->setEnabled(current != nullptr); });

    ok_ = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    ok_->setObjectName(QStringLiteral("browse-ok"));
    cancel->setObjectName(QStringLiteral("browse-cancel"));
    ok_->setAutoDefault(true);
    ok_->setDefault(true);
    // Nothing is selected yet; the selection handler above enables OK once an item becomes
    // current.
    ok_->setEnabled(false);
    cancel->setGeometry(kWidth - 12 - 75, kHeight - 35, 75, 23);
    ok_->setGeometry(kWidth - 12 - 75 - 6 - 75, kHeight - 35, 75, 23);
    connect(ok_, &QPushButton::clicked, this, [this] { Answer(true); });
    connect(cancel, &QPushButton::clicked, this, [this] { Answer(false); });
    setFixedSize(kWidth, kHeight);
    move(view.x, view.y);

    // The order matters: Reveal looks for its first component among the drives added here.
    AddDrives();
    Reveal(StartFolder(view.browseInitial));
}

// The drives are the links in the machine root's dosdevices folder ("c:", "d:", ...).
void BrowserWindow::AddDrives() {
    const QDir devices(QString::fromLocal8Bit(pg::machine::Root()) + QStringLiteral("/dosdevices"));
    const QStringList names = devices.entryList(
        QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : names) {
        // Accepts only a letter and a colon: "c:" passes, while "com1" and "c::" are skipped.
        if (name.size() != 2 || !name[0].isLetter() || name[1] != u':') continue;
        const QString drive = name.toUpper();
        const QString host = HostOf(drive.toStdString() + "\\");
        // Leaves out a drive whose link leads to no existing folder.
        if (host.isEmpty() || !QFileInfo(host).isDir()) continue;
        tree_->addTopLevelItem(NewItem(drive, host));
    }
}

void BrowserWindow::Fill(QTreeWidgetItem* item) {
    if (item->data(0, kFilled).toBool()) return;
    // Marked before reading, so collapsing and expanding again does not add the children twice.
    // Folders created after the first expansion therefore do not appear.
    item->setData(0, kFilled, true);
    const QDir folder(item->data(0, kHostPath).toString());
    const QStringList names = folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                                               QDir::Name | QDir::IgnoreCase);
    for (const QString& name : names) item->addChild(NewItem(name, folder.filePath(name)));
    // The folder may have lost its subfolders since the "+" was decided.
    if (names.isEmpty()) {
        item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    }
}

// Opens the tree down to the folder (by the machine path's components) and selects it.
void BrowserWindow::Reveal(const QString& hostFolder) {
    const QString machine =
        QString::fromLocal8Bit(pg::machine::ToMachine(hostFolder.toLocal8Bit().toStdString()));
    // "C:\Games\Saves" gives "C:", "Games" and "Saves"; skipping empty parts makes "C:\" just
    // "C:".
    QStringList parts = machine.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    if (parts.isEmpty()) return;
    QTreeWidgetItem* item = nullptr;
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        if (tree_->topLevelItem(i)->text(0).compare(parts.front(), Qt::CaseInsensitive) == 0) {
            item = tree_->topLevelItem(i);
        }
    }
    if (item == nullptr) return;
    for (qsizetype p = 1; p < parts.size(); ++p) {
        // Expanding runs Fill through the signal before returning, so the children searched below
        // exist.
        item->setExpanded(true);
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < item->childCount() && next == nullptr; ++i) {
            if (item->child(i)->text(0).compare(parts[p], Qt::CaseInsensitive) == 0) {
                next = item->child(i);
            }
        }
        // A component that is not in the tree ends the walk, and the deepest folder reached is
        // selected instead.
        if (next == nullptr) break;
        item = next;
    }
    item->setExpanded(true);
    // Making the item current also enables OK.
    tree_->setCurrentItem(item);
    tree_->scrollToItem(item);
}

void BrowserWindow::Apply(const pg::ui::WindowView& view) {
    if (!built_) Build(view);
    inputEnabled_ = view.enabled;
    // The model's view may still say visible after the answer; the browser stays hidden all the
    // same.
    const bool show = view.visible && !answered_;
    if (isVisible() != show) setVisible(show);
}

void BrowserWindow::Answer(bool ok) {
    if (answered_ || !inputEnabled_) return;
    // Left empty for Cancel, which is how the model tells it from a chosen folder.
    std::optional<std::string> chosen;
    if (ok) {
        QTreeWidgetItem* item = tree_->currentItem();
        // Enter reaches this point without the OK button, so its disabled state alone does not
        // rule out an empty selection.
        if (item == nullptr) return;
        chosen = pg::machine::ToMachine(
            QDir::cleanPath(item->data(0, kHostPath).toString()).toLocal8Bit().toStdString());
    }
    // The window hides only once the model accepts; otherwise it stays open for another answer.
    if (pg::ui::AnswerBrowse(hwnd(), chosen)) {
        answered_ = true;
        hide();
    }
}

bool BrowserWindow::Key(pg::ui::Key key) {
    switch (key) {
        case pg::ui::Key::Enter:
            Answer(true);  // OK is the default button
            return true;
        case pg::ui::Key::Escape:
        case pg::ui::Key::AltF4:
            Answer(false);
            return true;
        default:
            return false;  // the tree and the buttons move the focus themselves
    }
}

void BrowserWindow::closeEvent(QCloseEvent* event) {
    // Qt's own closing is suppressed, so the window remains if the model refuses the cancel.
    event->ignore();
    Answer(false);
}

}  // namespace pg::qtview
