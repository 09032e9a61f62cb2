// A person's input on the real widgets arrives as the window's messages, on the thread that
// owns the window.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/globals.h"
#include "tests/qt/view_fixture.h"
#include "wizard/pages.h"
#include "wizard/resources.h"

namespace pg::test {
namespace {

class QtInputTest : public QtViewTest {
  protected:
    void SetUp() override {
        QtViewTest::SetUp();
        dialog_ = OpenDialog(InstanceOfResources(&kTestResources), kTestDialog, RecordingDlgProc);
        ASSERT_NE(dialog_, nullptr);
        window_ = view().WindowWidget(dialog_);
        next_ = qobject_cast<QPushButton*>(view().ControlWidget(GetDlgItem(dialog_, kTestNext)));
        edit_ = qobject_cast<QLineEdit*>(view().ControlWidget(GetDlgItem(dialog_, kTestEdit)));
        ASSERT_TRUE(window_ && next_ && edit_);
    }
    void TearDown() override {
        if (dialog_) EndOpenDialog(dialog_);
        QtViewTest::TearDown();
    }

    // The command with this id and notification, delivered on the user-interface thread.
    std::optional<Delivery> Command(int id, WORD notification = BN_CLICKED) {
        auto found = Log().WaitFor([&](const Delivery& d) {
            return d.message == WM_COMMAND && LOWORD(d.wParam) == id &&
                   HIWORD(d.wParam) == notification;
        });
        if (found) {
            EXPECT_EQ(found->thread, uiThread());
        }
        return found;
    }
    std::optional<Delivery> Close() {
        auto found = Log().WaitFor([](const Delivery& d) { return d.message == WM_CLOSE; });
        if (found) {
            EXPECT_EQ(found->thread, uiThread());
        }
        return found;
    }
    size_t Count(UINT message, int id = -1) {
        size_t n = 0;
        for (const auto& d : Log().All()) {
            if (d.message == message && (id < 0 || LOWORD(d.wParam) == id)) ++n;
        }
        return n;
    }

    HWND dialog_ = nullptr;
    QWidget* window_ = nullptr;
    QPushButton* next_ = nullptr;
    QLineEdit* edit_ = nullptr;
};

TEST_F(QtInputTest, AMouseClickOnAButtonIsItsCommand) {
    QTest::mouseClick(next_, Qt::LeftButton);
    EXPECT_TRUE(Command(kTestNext));
    auto* previous =
        qobject_cast<QPushButton*>(view().ControlWidget(GetDlgItem(dialog_, kTestPrevious)));
    QTest::mouseClick(previous, Qt::LeftButton);
    EXPECT_TRUE(Command(kTestPrevious));
}

TEST_F(QtInputTest, TypingInTheFieldRaisesEnChangeAndKeepsTheCursor) {
    edit_->setFocus();
    QTest::keyClicks(edit_, "D:\\Games");
    auto last = Log().WaitFor([](const Delivery& d) {
        return d.message == WM_COMMAND && HIWORD(d.wParam) == EN_CHANGE && d.text == "D:\\Games";
    });
    ASSERT_TRUE(last);
    EXPECT_EQ(last->thread, uiThread());
    EXPECT_EQ(LOWORD(last->wParam), kTestEdit);
    // Every keystroke was one change, each seen by the procedure with the text so far.
    size_t changes = 0;
    for (const auto& d : Log().All())
        if (d.message == WM_COMMAND && d.wParam == MAKEWPARAM(kTestEdit, EN_CHANGE)) ++changes;
    EXPECT_EQ(changes, 8u);
    EXPECT_TRUE(WaitUntil([&] { return pg::ui::Settled(dialog_); }));
    view().Reconcile();
    EXPECT_EQ(edit_->text(), QStringLiteral("D:\\Games"));
    EXPECT_EQ(edit_->cursorPosition(), 8);

    // A text the program sets replaces what was typed.
    SetWindowTextA(GetDlgItem(dialog_, kTestEdit), "C:\\Program Files\\Pelm\\Pageglow");
    EXPECT_TRUE(WaitUntil(
        [&] { return edit_->text() == QStringLiteral("C:\\Program Files\\Pelm\\Pageglow"); }));
}

TEST_F(QtInputTest, TheCloseBoxIsWmCloseAndTheProcedureDecides) {
    window_->close();
    EXPECT_TRUE(Close());
    EXPECT_TRUE(WaitUntil([&] { return pg::ui::Settled(dialog_); }));
    view().Reconcile();
    EXPECT_TRUE(window_->isVisible());  // the procedure did not end the dialog
}

struct KeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool inField;
    UINT message;
    int command;
};

class QtKeyTest : public QtInputTest, public testing::WithParamInterface<KeyCase> {};

TEST_P(QtKeyTest, KeysReachTheDialogAsItsMessages) {
    const KeyCase& c = GetParam();
    // Keys go to the active window (a mnemonic works only there).
    ASSERT_TRUE(WaitUntil([&] { return window_->isActiveWindow(); }));
    QWidget* target = c.inField ? static_cast<QWidget*>(edit_) : static_cast<QWidget*>(next_);
    target->setFocus();
    QTest::keyClick(target, c.key, c.modifiers);
    if (c.message == WM_CLOSE) {
        EXPECT_TRUE(Close());
    } else {
        EXPECT_TRUE(Command(c.command));
    }
    EXPECT_TRUE(WaitUntil([&] { return pg::ui::Settled(dialog_); }));
    EXPECT_EQ(Count(WM_COMMAND) + Count(WM_CLOSE), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, QtKeyTest,
    testing::Values(
        KeyCase{"EnterInTheFieldPressesTheDefault", Qt::Key_Return, Qt::NoModifier, true,
                WM_COMMAND, kTestNext},
        KeyCase{"KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier, false, WM_COMMAND, kTestNext},
        KeyCase{"EscIsCommandTwo", Qt::Key_Escape, Qt::NoModifier, true, WM_COMMAND, IDCANCEL},
        KeyCase{"AltF4IsWmClose", Qt::Key_F4, Qt::AltModifier, false, WM_CLOSE, 0},
        KeyCase{"AltNIsTheMnemonicOfNext", Qt::Key_N, Qt::AltModifier, true, WM_COMMAND,
                kTestNext}),
    [](const testing::TestParamInfo<KeyCase>& p) { return std::string(p.param.name); });

// Real keys on the widgets: the model's focus moves and the widgets follow it; the button the
// keyboard reached is drawn as the default and Enter presses it; a bare letter is a mnemonic
// outside the field and typing inside it.
TEST_F(QtInputTest, TabMovesTheFocusWithTheDefaultAndEnterPressesTheFocusedButton) {
    ASSERT_TRUE(WaitUntil([&] { return window_->isActiveWindow(); }));
    auto* previous =
        qobject_cast<QPushButton*>(view().ControlWidget(GetDlgItem(dialog_, kTestPrevious)));
    ASSERT_TRUE(previous);
    auto modelFocus = [&] {
        auto w = pg::ui::ActiveWindow();
        return w ? w->focus : nullptr;
    };
    auto shown = [&](QWidget* widget, int id) {
        return WaitUntil([&] {
            view().Reconcile();
            return modelFocus() == GetDlgItem(dialog_, id) && QApplication::focusWidget() == widget;
        });
    };
    ASSERT_TRUE(shown(next_, kTestNext));
    EXPECT_TRUE(next_->isDefault());

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(shown(previous, kTestPrevious));
    EXPECT_TRUE(previous->isDefault());
    EXPECT_FALSE(next_->isDefault());
    QTest::keyClick(previous, Qt::Key_Return);
    EXPECT_TRUE(Command(kTestPrevious));

    QTest::keyClick(previous, Qt::Key_Tab);
    ASSERT_TRUE(shown(edit_, kTestEdit));
    EXPECT_TRUE(next_->isDefault());  // the field leaves the default to the template's button
    QTest::keyClicks(edit_, "np");
    EXPECT_TRUE(WaitUntil([&] { return pg::ui::Settled(dialog_); }));
    view().Reconcile();
    EXPECT_EQ(edit_->text(), QStringLiteral("np"));
    EXPECT_EQ(Count(WM_COMMAND, kTestNext), 0u);

    QTest::keyClick(edit_, Qt::Key_Backtab);
    ASSERT_TRUE(shown(previous, kTestPrevious));
    QTest::keyClick(previous, Qt::Key_Left);
    ASSERT_TRUE(shown(next_, kTestNext));
    QTest::keyClick(next_, Qt::Key_P);
    EXPECT_TRUE(Command(kTestPrevious));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(WaitUntil([&] { return Count(WM_COMMAND, kTestPrevious) == 3; }));
}

// A click into the field gives the model's focus to it, so a letter typed next is the field's.
TEST_F(QtInputTest, AClickIntoTheFieldTakesTheFocus) {
    ASSERT_TRUE(WaitUntil([&] { return window_->isActiveWindow(); }));
    QTest::mouseClick(edit_, Qt::LeftButton);
    EXPECT_TRUE(WaitUntil([&] {
        auto w = pg::ui::ActiveWindow();
        return w && w->focus == GetDlgItem(dialog_, kTestEdit);
    }));
}

TEST_F(QtInputTest, AnOwnerWithAModalBoxUpTakesNoInput) {
    // A box owned by the dialog, opened by another thread as the worker does.
    std::atomic<int> answer{-1};
    std::thread worker([&] { answer = MessageBoxA(dialog_, "Busy", "Warning", MB_OK); });
    ASSERT_TRUE(WaitUntil([&] {
        auto box = FindWindow(pg::ui::WindowKind::MessageBox);
        auto owner = FindWindow(pg::ui::WindowKind::Dialog, kTestDialog);
        return box && owner && !owner->enabled && view().WindowWidget(box->hwnd) &&
               view().WindowWidget(box->hwnd)->isVisible();
    }));
    view().Reconcile();

    QTest::mouseClick(next_, Qt::LeftButton);
    QTest::keyClicks(edit_, "x");
    QTest::keyClick(window_, Qt::Key_Escape);
    window_->close();
    EXPECT_EQ(edit_->text(), QString());

    auto box = FindWindow(pg::ui::WindowKind::MessageBox);
    ASSERT_TRUE(box);
    auto* ok = view().WindowWidget(box->hwnd)->findChild<QPushButton*>();
    ASSERT_NE(ok, nullptr);
    QTest::mouseClick(ok, Qt::LeftButton);
    worker.join();
    EXPECT_EQ(answer.load(), IDOK);

    // Enabled again: the next click is the only command the dialog ever got.
    ASSERT_TRUE(WaitUntil([&] {
        auto owner = FindWindow(pg::ui::WindowKind::Dialog, kTestDialog);
        return owner && owner->enabled;
    }));
    view().Reconcile();
    QTest::mouseClick(next_, Qt::LeftButton);
    EXPECT_TRUE(Command(kTestNext));
    EXPECT_TRUE(WaitUntil([&] { return pg::ui::Settled(dialog_); }));
    EXPECT_EQ(Count(WM_COMMAND), 1u);
    EXPECT_EQ(Count(WM_CLOSE), 0u);
}

// The Install type page's two auto radio buttons under real keys and clicks: the arrows move
// the focus through the group and check a button they land on, Tab comes into the group on
// the checked one, a click checks the other, and the widgets show the model's check marks.
TEST_F(QtViewTest, ArrowsAndClicksCheckTheInstallTypeRadioButtons) {
    HWND page =
        OpenDialog(InstanceOfResources(&g_resourceTable), IDD_INSTALLTYPE, RecordingDlgProc);
    ASSERT_NE(page, nullptr);
    QWidget* window = view().WindowWidget(page);
    ASSERT_TRUE(WaitUntil([&] { return window->isActiveWindow(); }));
    auto* cd = qobject_cast<QRadioButton*>(view().ControlWidget(GetDlgItem(page, IDC_CDINSTALL)));
    auto* full =
        qobject_cast<QRadioButton*>(view().ControlWidget(GetDlgItem(page, IDC_FULLINSTALL)));
    ASSERT_TRUE(cd && full);
    auto focused = [&](int id) {
        return WaitUntil([&] {
            view().Reconcile();
            auto w = pg::ui::ActiveWindow();
            return pg::ui::Settled(page) && w && w->focus == GetDlgItem(page, id);
        });
    };
    auto shows = [&](bool cdChecked, bool fullChecked) {
        return WaitUntil([&] {
            view().Reconcile();
            return cd->isChecked() == cdChecked && full->isChecked() == fullChecked;
        });
    };
    auto key = [&](Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); };
    ASSERT_TRUE(focused(IDC_TYPENEXT));
    key(Qt::Key_Tab);
    key(Qt::Key_Tab);
    ASSERT_TRUE(focused(IDC_CDINSTALL));
    EXPECT_TRUE(shows(false, false));  // Tab checks nothing
    key(Qt::Key_Down);                 // the text between the two buttons
    key(Qt::Key_Down);
    ASSERT_TRUE(focused(IDC_FULLINSTALL));
    EXPECT_TRUE(shows(false, true));
    EXPECT_EQ(SendMessageA(GetDlgItem(page, IDC_FULLINSTALL), BM_GETCHECK, 0, 0),
              static_cast<LRESULT>(BST_CHECKED));
    key(Qt::Key_Backtab);
    key(Qt::Key_Tab);
    ASSERT_TRUE(focused(IDC_FULLINSTALL));  // the checked one holds the group's tab stop
    QTest::mouseClick(cd, Qt::LeftButton);
    ASSERT_TRUE(focused(IDC_CDINSTALL));
    EXPECT_TRUE(shows(true, false));
    std::vector<int> commands;
    for (const auto& d : Log().All())
        if (d.message == WM_COMMAND) commands.push_back(LOWORD(d.wParam));
    EXPECT_EQ(commands, (std::vector<int>{IDC_FULLINSTALL, IDC_CDINSTALL}));
    EndOpenDialog(page);
}

// The real Target folder page under real keys: Tab twice to Browse, drawn as the default, and
// Space opens the folder browser. The page handles WM_ACTIVATE itself, so when the browser is
// cancelled the dialog manager gives nothing back: the page takes the focus and passes it to
// Next, its first tab stop. The widgets show it, with Browse still drawn as the default, and
// the page's widgets show no focus while the browser is up.
TEST_F(QtViewTest, AfterTheFolderBrowserTheTargetPagesFocusIsOnNext) {
    HWND page = OpenDialog(InstanceOfResources(&g_resourceTable), IDD_TARGET, TargetPageProc);
    ASSERT_NE(page, nullptr);
    // However the test ends, the browser is cancelled and the page ended, so the thread ends.
    struct Ending {
        HWND page;
        ~Ending() {
            if (auto w = FindWindow(pg::ui::WindowKind::FolderBrowser))
                pg::ui::AnswerBrowse(w->hwnd, std::nullopt);
            EndDialog(page, 0);
        }
    } ending{page};
    QWidget* window = view().WindowWidget(page);
    ASSERT_TRUE(WaitUntil([&] { return window->isActiveWindow(); }));
    auto* next = qobject_cast<QPushButton*>(view().ControlWidget(GetDlgItem(page, IDC_NEXT)));
    auto* browse = qobject_cast<QPushButton*>(view().ControlWidget(GetDlgItem(page, IDC_BROWSE)));
    ASSERT_TRUE(next && browse);
    auto shown = [&](QWidget* widget, int id) {
        return WaitUntil([&] {
            view().Reconcile();
            auto w = pg::ui::ActiveWindow();
            return pg::ui::Settled(page) && w && w->focus == GetDlgItem(page, id) &&
                   QApplication::focusWidget() == widget;
        });
    };
    ASSERT_TRUE(shown(next, IDC_NEXT));
    QTest::keyClick(next, Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(shown(browse, IDC_BROWSE));
    EXPECT_TRUE(browse->isDefault());
    QTest::keyClick(browse, Qt::Key_Space);

    std::optional<pg::ui::WindowView> browser;
    ASSERT_TRUE(WaitUntil([&] {
        browser = FindWindow(pg::ui::WindowKind::FolderBrowser);
        return browser && view().WindowWidget(browser->hwnd) &&
               view().WindowWidget(browser->hwnd)->isVisible();
    }));
    auto under = FindWindow(pg::ui::WindowKind::Dialog, IDD_TARGET);
    ASSERT_TRUE(under);
    EXPECT_EQ(under->focus, nullptr);
    auto* cancel = view()
                       .WindowWidget(browser->hwnd)
                       ->findChild<QPushButton*>(QStringLiteral("browse-cancel"));
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);

    ASSERT_TRUE(shown(next, IDC_NEXT));
    EXPECT_TRUE(browse->isDefault());
    EXPECT_FALSE(next->isDefault());
}

// The real Target folder page under a person's keys: the keyboard brings the focus into the
// field (Tab from Next, Shift+Tab from Browse) and selects its whole text, so the folder typed
// next replaces it, in the widget as in the model and in g_targetDir; meanwhile Next is drawn
// as the default, as the model records it.
struct IntoTheFieldCase {
    const char* name;
    std::vector<Qt::Key> keys;  // from the focus on Next to the focus in the field
};

class QtTypingTest : public QtViewTest, public testing::WithParamInterface<IntoTheFieldCase> {};

TEST_P(QtTypingTest, TheKeyboardSelectsTheFieldsTextAndTypingReplacesIt) {
    std::snprintf(g_targetDir, sizeof g_targetDir, "%s", kDefaultTargetDir);
    HWND page = OpenDialog(InstanceOfResources(&g_resourceTable), IDD_TARGET, TargetPageProc);
    ASSERT_NE(page, nullptr);
    struct Ending {
        HWND page;
        ~Ending() { EndDialog(page, 0); }
    } ending{page};
    QWidget* window = view().WindowWidget(page);
    ASSERT_TRUE(WaitUntil([&] { return window->isActiveWindow(); }));
    auto* next = qobject_cast<QPushButton*>(view().ControlWidget(GetDlgItem(page, IDC_NEXT)));
    auto* field = qobject_cast<QLineEdit*>(view().ControlWidget(GetDlgItem(page, IDC_TARGETDIR)));
    ASSERT_TRUE(next && field);
    auto focusOn = [&](QWidget* widget, int id) {
        return WaitUntil([&] {
            view().Reconcile();
            auto w = pg::ui::ActiveWindow();
            return pg::ui::Settled(page) && w && w->focus == GetDlgItem(page, id) &&
                   QApplication::focusWidget() == widget;
        });
    };
    ASSERT_TRUE(focusOn(next, IDC_NEXT));
    ASSERT_EQ(field->text(), QString::fromLatin1(kDefaultTargetDir));
    for (Qt::Key key : GetParam().keys) {
        QWidget* from = QApplication::focusWidget();
        QTest::keyClick(from, key);
        ASSERT_TRUE(WaitUntil(
            [&] { return pg::ui::Settled(page) && QApplication::focusWidget() != from; }));
    }
    // As the view draws it by itself, with nothing asked of it again.
    ASSERT_TRUE(WaitUntil([&] {
        auto w = pg::ui::ActiveWindow();
        return pg::ui::Settled(page) && w && w->focus == GetDlgItem(page, IDC_TARGETDIR) &&
               QApplication::focusWidget() == field;
    }));
    EXPECT_EQ(field->selectedText().toStdString(), field->text().toStdString());
    EXPECT_TRUE(FindControl(page, IDC_NEXT)->isDefault);
    EXPECT_TRUE(next->isDefault()) << "the default's ring is gone while the field has the focus";

    QTest::keyClicks(field, "C:\\Pelm\\Typed");
    ASSERT_TRUE(WaitUntil([&] {
        view().Reconcile();
        return pg::ui::Settled(page) && std::string(g_targetDir) == "C:\\Pelm\\Typed";
    })) << g_targetDir;
    EXPECT_EQ(field->text(), QStringLiteral("C:\\Pelm\\Typed"));
    EXPECT_EQ(FindControl(page, IDC_TARGETDIR)->text, "C:\\Pelm\\Typed");
    EXPECT_TRUE(next->isDefault());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, QtTypingTest,
    testing::Values(IntoTheFieldCase{"TabFromNext", {Qt::Key_Tab}},
                    IntoTheFieldCase{"ShiftTabFromBrowse",
                                     {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Backtab}}),
    [](const testing::TestParamInfo<IntoTheFieldCase>& p) { return std::string(p.param.name); });

// The person activates a window: the model hears of it once, and the view's own activations
// (a window shown, the model's choice applied) are not sent back to it.
TEST_F(QtViewTest, APersonsActivationReachesTheModelOnce) {
    HWND first = OpenDialog(InstanceOfResources(&kTestResources), kTestDialog, RecordingDlgProc);
    ASSERT_NE(first, nullptr);
    std::thread other([] {
        DialogBoxParamA(InstanceOfResources(&kTestResources), MAKEINTRESOURCEA(kSecondDialog),
                        nullptr, RecordingDlgProc, 0);
    });
    std::optional<pg::ui::WindowView> second;
    ASSERT_TRUE(WaitUntil([&] {
        second = FindWindow(pg::ui::WindowKind::Dialog, kSecondDialog);
        return second && second->active && view().WindowWidget(second->hwnd) &&
               view().WindowWidget(second->hwnd)->isVisible();
    }));
    ASSERT_TRUE(WaitUntil([&] {
        view().Reconcile();
        return pg::ui::Settled(first) && pg::ui::Settled(second->hwnd);
    }));
    Log().Clear();

    view().WindowWidget(first)->activateWindow();
    ASSERT_TRUE(WaitUntil([&] {
        auto now = FindWindow(pg::ui::WindowKind::Dialog, kTestDialog);
        return now && now->active && pg::ui::Settled(first) && pg::ui::Settled(second->hwnd);
    }));
    view().Reconcile();
    ASSERT_TRUE(WaitUntil([&] { return pg::ui::Settled(first) && pg::ui::Settled(second->hwnd); }));

    size_t activated = 0, deactivated = 0;
    for (const auto& d : Log().All()) {
        if (d.message != WM_ACTIVATE) continue;
        if (d.window == first && LOWORD(d.wParam) != WA_INACTIVE) ++activated;
        if (d.window == second->hwnd && LOWORD(d.wParam) == WA_INACTIVE) ++deactivated;
        if (d.window == first) {
            EXPECT_EQ(d.thread, uiThread());
        }
    }
    EXPECT_EQ(activated, 1u);
    EXPECT_EQ(deactivated, 1u);
    EXPECT_TRUE(FindWindow(pg::ui::WindowKind::Dialog, kTestDialog)->active);

    EndDialog(second->hwnd, 0);
    other.join();
    EndOpenDialog(first);
}

}  // namespace
}  // namespace pg::test
