// Message boxes and the folder browser, answered through the view's own widgets.
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <cstring>

#include "tests/qt/view_fixture.h"

namespace pg::test {
namespace {

// A case answers its box in one of two ways. With press at 0 or above the button at that index is
// clicked and key is not read, so those cases carry Qt::Key_unknown; with press at -1 the key goes
// to the box itself.
struct BoxCase {
    const char* name;
    UINT type;
    const char* caption;
    const char* text;
    std::vector<const char*> buttons;  // in order; the first is the default
    int press;                         // index of the button pressed, or -1 for a key
    Qt::Key key;
    int expected;
};

class QtBoxTest : public QtViewTest, public testing::WithParamInterface<BoxCase> {};

// MessageBoxA blocks its caller, so it runs on the user-interface thread while this one looks at
// the widgets and answers. answer starts at -1, which is none of the expected IDs, so a box that
// never returned can't pass for an answered one.
TEST_P(QtBoxTest, ShowsCaptionTextAndButtonsAndAnswers) {
    const BoxCase& c = GetParam();
    std::atomic<int> answer{-1};
    RunOnUiThread([&] { answer = MessageBoxA(nullptr, c.text, c.caption, c.type); });
    std::optional<pg::ui::WindowView> box;
    // The box enters the model on the other thread and gets its widget only as the view's events
    // are processed here, so the wait asks for all three: the model's window, its widget, and the
    // widget being visible.
    ASSERT_TRUE(WaitUntil([&] {
        box = FindWindow(pg::ui::WindowKind::MessageBox);
        return box && view().WindowWidget(box->hwnd) && view().WindowWidget(box->hwnd)->isVisible();
    }));
    QWidget* widget = view().WindowWidget(box->hwnd);
    EXPECT_EQ(widget->windowTitle(), QString::fromLatin1(c.caption));

    // One text with its line breaks, no picture: the box carries no icon.
    const auto labels = widget->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.front()->text(), QString::fromLatin1(c.text));
    EXPECT_TRUE(labels.front()->pixmap().isNull());
    // The label must be at least as tall as its text needs at this width, or wrapped lines would
    // be cut off.
    EXPECT_GE(labels.front()->height(), labels.front()->heightForWidth(labels.front()->width()));

    const auto buttons = widget->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), static_cast<qsizetype>(c.buttons.size()));
    for (size_t i = 0; i < c.buttons.size(); ++i) {
        EXPECT_EQ(buttons[static_cast<qsizetype>(i)]->text(), QString::fromLatin1(c.buttons[i]));
        EXPECT_EQ(buttons[static_cast<qsizetype>(i)]->isDefault(), i == 0);
    }
    // Only the plain OK box offers a close button: closing it can count as OK, while a Yes/No box
    // has no answer that closing could stand for.
    EXPECT_EQ(widget->windowFlags().testFlag(Qt::WindowCloseButtonHint), c.type == MB_OK);

    if (c.press >= 0) {
        QTest::mouseClick(buttons[c.press], Qt::LeftButton);
    } else {
        QTest::keyClick(widget, c.key);
    }
    // The join comes before the read, since answer is stored only after MessageBoxA has returned
    // on the other thread.
    JoinUiThread();
    EXPECT_EQ(answer.load(), c.expected);
}

// The names become part of the test names, so they must be unique and made of letters and digits.
// Button texts keep their ampersand, because the widget's text is compared with the mnemonic mark
// still in it.
INSTANTIATE_TEST_SUITE_P(
    Boxes, QtBoxTest,
    testing::Values(BoxCase{"OkClicked",
                            MB_OK,
                            "Error",
                            "Error - Target directory could not be created.\nMake sure",
                            {"OK"},
                            0,
                            Qt::Key_unknown,
                            IDOK},
                    BoxCase{"OkByEnter",
                            MB_OK,
                            "Error",
                            "Error 2 - Could not read find current directory",
                            {"OK"},
                            -1,
                            Qt::Key_Return,
                            IDOK},
                    BoxCase{"OkByEsc",
                            MB_OK,
                            "Error",
                            "Non-directory file found in path, try a different directory",
                            {"OK"},
                            -1,
                            Qt::Key_Escape,
                            IDOK},
                    BoxCase{"YesClicked",
                            MB_YESNO,
                            "Warning",
                            "Target folder could not be found - Create?",
                            {"&Yes", "&No"},
                            0,
                            Qt::Key_unknown,
                            IDYES},
                    BoxCase{"NoClicked",
                            MB_YESNO,
                            "Warning",
                            "Target folder could not be found - Create?",
                            {"&Yes", "&No"},
                            1,
                            Qt::Key_unknown,
                            IDNO},
                    BoxCase{"YesByEnter",
                            MB_YESNO,
                            "Warning",
                            "Go on?\nSecond line",
                            {"&Yes", "&No"},
                            -1,
                            Qt::Key_Return,
                            IDYES}),
    [](const testing::TestParamInfo<BoxCase>& p) { return std::string(p.param.name); });

// Tries both ways of dismissing the box, the key and close(), then shows that it is still up,
// unanswered and able to take a click.
TEST_F(QtViewTest, EscDoesNotAnswerAYesNoBox) {
    std::atomic<int> answer{-1};
    RunOnUiThread([&] { answer = MessageBoxA(nullptr, "Go on?", "Warning", MB_YESNO); });
    std::optional<pg::ui::WindowView> box;
    ASSERT_TRUE(WaitUntil([&] {
        box = FindWindow(pg::ui::WindowKind::MessageBox);
        return box && view().WindowWidget(box->hwnd) && view().WindowWidget(box->hwnd)->isVisible();
    }));
    QWidget* widget = view().WindowWidget(box->hwnd);
    QTest::keyClick(widget, Qt::Key_Escape);
    widget->close();
    EXPECT_TRUE(WaitUntil([&] { return pg::ui::Settled(box->hwnd); }));
    EXPECT_TRUE(FindWindow(pg::ui::WindowKind::MessageBox).has_value());
    EXPECT_EQ(answer.load(), -1);
    // Index 1 is No. The click is also what lets MessageBoxA return; without it the join below
    // would wait for ever.
    QTest::mouseClick(widget->findChildren<QPushButton*>().at(1), Qt::LeftButton);
    JoinUiThread();
    EXPECT_EQ(answer.load(), IDNO);
}

// The browser on the user-interface thread; its answer as SHGetPathFromIDListA gives it.
class QtBrowserTest : public QtViewTest {
  protected:
    // Starts the browser on the user-interface thread and returns once it is visible, with the
    // widget pointers set for this browser. The starting folder travels in pszDisplayName, which
    // is otherwise an output of the call. It is copied into a member because the thread goes on
    // using it after Open has returned, and it must fit MAX_PATH with its terminator.
    void Open(const char* initial) {
        std::strcpy(buffer_, initial);
        RunOnUiThread([this] {
            BROWSEINFOA info{};
            info.pszDisplayName = buffer_;
            info.lpszTitle = "Select a folder";
            info.ulFlags = BIF_RETURNONLYFSDIRS;
            LPITEMIDLIST item = SHBrowseForFolderA(&info);
            // A cancelled browser gives a null item, so chosen_ stays false and path_ is left as
            // it was.
            if (item != nullptr) {
                chosen_ = SHGetPathFromIDListA(item, path_) != 0;
                IMalloc* malloc = nullptr;
                // The item list belongs to the caller and came from the shell's allocator, so it
                // goes back through IMalloc and not through delete or free.
                if (SUCCEEDED(SHGetMalloc(&malloc)) && malloc) malloc->Free(item);
            }
            // Set on both outcomes and last of all, so done_ with chosen_ false means cancelled,
            // not still running.
            done_ = true;
        });
        std::optional<pg::ui::WindowView> browser;
        ASSERT_TRUE(WaitUntil([&] {
            browser = FindWindow(pg::ui::WindowKind::FolderBrowser);
            return browser && view().WindowWidget(browser->hwnd) &&
                   view().WindowWidget(browser->hwnd)->isVisible();
        }));
        window_ = view().WindowWidget(browser->hwnd);
        tree_ = window_->findChild<QTreeWidget*>();
        ok_ = window_->findChild<QPushButton*>(QStringLiteral("browse-ok"));
        cancel_ = window_->findChild<QPushButton*>(QStringLiteral("browse-cancel"));
        ASSERT_TRUE(tree_ && ok_ && cancel_);
    }

    // The host folders from the selected item up to its drive, as the tree shows them.
    std::string SelectedPath() const {
        // Built from the leaf upwards by putting each parent in front: "Pageglow", then
        // "Pelm\Pageglow", and so on until the drive's item, which has no parent. With nothing
        // selected the result is empty.
        std::string path;
        for (QTreeWidgetItem* item = tree_->currentItem(); item; item = item->parent()) {
            path = item->text(0).toStdString() + (path.empty() ? "" : "\\" + path);
        }
        return path;
    }

    QTreeWidgetItem* Child(QTreeWidgetItem* parent, const char* name) {
        // Expanding comes before the search so that children added on expansion are found too. The
        // name must match in case as well; null means there is no such child.
        parent->setExpanded(true);  // as a click on its arrow does
        for (int i = 0; i < parent->childCount(); ++i) {
            if (parent->child(i)->text(0) == QLatin1String(name)) return parent->child(i);
        }
        return nullptr;
    }

    void ClickItem(QTreeWidgetItem* item) {
        // Scrolling comes first because visualItemRect gives viewport coordinates, and the centre
        // of an item out of view would be a point outside the viewport. The viewport, not the
        // tree, is the widget that takes mouse clicks.
        tree_->scrollToItem(item);
        QTest::mouseClick(tree_->viewport(), Qt::LeftButton, {},
                          tree_->visualItemRect(item).center());
    }

    // buffer_ and path_ are plain arrays shared with the browser's thread: buffer_ is filled
    // before that thread starts, and path_ is read only after JoinUiThread.
    char buffer_[MAX_PATH] = {};
    char path_[MAX_PATH] = {};
    std::atomic<bool> chosen_{false}, done_{false};
    QWidget* window_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

TEST_F(QtBrowserTest, StartsFromTheTextGivenAndAnswersInMachineForm) {
    MakeHostDirs(host("C:\\Program Files\\Pelm\\Pageglow"));
    MakeHostDirs(host("C:\\WINDOWS\\Fonts"));
    // The text given ends in a backslash, yet the selection expected below is the folder itself,
    // without an empty last part.
    Open("C:\\Program Files\\");
    const auto labels = window_->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.front()->text(), QStringLiteral("Select a folder"));
    EXPECT_EQ(SelectedPath(), "C:\\Program Files");

    // Only folders are offered: a file beside them is not in the tree.
    WriteHostFile(host("C:\\Program Files\\Pelm\\readme.txt"), "text");
    QTreeWidgetItem* pelm = Child(tree_->currentItem(), "Pelm");
    ASSERT_NE(pelm, nullptr);
    QTreeWidgetItem* pageglow = Child(pelm, "Pageglow");
    ASSERT_NE(pageglow, nullptr);
    // Pageglow has just been found, so a count of one leaves no room for readme.txt.
    EXPECT_EQ(pelm->childCount(), 1);

    ClickItem(pageglow);
    EXPECT_EQ(SelectedPath(), "C:\\Program Files\\Pelm\\Pageglow");
    QTest::mouseClick(ok_, Qt::LeftButton);
    JoinUiThread();
    ASSERT_TRUE(done_);
    ASSERT_TRUE(chosen_);
    EXPECT_STREQ(path_, "C:\\Program Files\\Pelm\\Pageglow");
}

// A folder shows the "+" that opens it only when it holds a folder; OK is drawn as the
// default button, with the black frame round it.
TEST_F(QtBrowserTest, OnlyFoldersWithSubfoldersOpenAndOkIsTheDefault) {
    // Three kinds of folder are set up: Pelm holds a folder, Empty holds just a file, and Pageglow
    // holds nothing. Only the first may show the indicator, so a file alone must not count as
    // content.
    MakeHostDirs(host("C:\\Program Files\\Pelm\\Pageglow"));
    MakeHostDirs(host("C:\\Program Files\\Empty"));
    WriteHostFile(host("C:\\Program Files\\Empty\\only a file.txt"), "text");
    Open("C:\\Program Files");
    QTreeWidgetItem* files = tree_->currentItem();
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    QTreeWidgetItem* pelm = Child(files, "Pelm");
    QTreeWidgetItem* empty = Child(files, "Empty");
    ASSERT_TRUE(pelm && empty);
    EXPECT_EQ(pelm->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    EXPECT_EQ(empty->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);
    QTreeWidgetItem* pageglow = Child(pelm, "Pageglow");
    ASSERT_NE(pageglow, nullptr);
    EXPECT_EQ(pageglow->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);

    EXPECT_TRUE(ok_->isDefault());
    const QImage face = ok_->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (int x = 0; x < face.width(); ++x) {
        ASSERT_EQ(face.pixelColor(x, 0), QColor(Qt::black)) << "x " << x;
        ASSERT_EQ(face.pixelColor(x, face.height() - 1), QColor(Qt::black)) << "x " << x;
    }
    QTest::mouseClick(cancel_, Qt::LeftButton);
    JoinUiThread();
}

TEST_F(QtBrowserTest, StartsFromTheNearestFolderThatExistsAndCancels) {
    // Neither Missing nor Deeper exists, so the start falls back two levels. The test makes no
    // folders itself and relies on C:\Program Files being there already.
    Open("C:\\Program Files\\Missing\\Deeper");
    EXPECT_EQ(SelectedPath(), "C:\\Program Files");
    QTest::mouseClick(cancel_, Qt::LeftButton);
    JoinUiThread();
    EXPECT_TRUE(done_);
    EXPECT_FALSE(chosen_);
}

TEST_F(QtBrowserTest, EnterChoosesAndTheCloseBoxCancels) {
    Open("C:\\WINDOWS");
    QTest::keyClick(tree_, Qt::Key_Return);
    JoinUiThread();
    EXPECT_TRUE(chosen_);
    EXPECT_STREQ(path_, "C:\\WINDOWS");

    // The flags outlast a browser, so the first round's true values would spoil the checks of the
    // second. They are reset after the join, when no thread is left to write them.
    done_ = chosen_ = false;
    Open("C:\\");
    window_->close();
    JoinUiThread();
    EXPECT_TRUE(done_);
    EXPECT_FALSE(chosen_);
}

}  // namespace
}  // namespace pg::test
