// Windows and controls stand where the model puts them, in pixels from dialog units.
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <optional>
#include <thread>

#include "tests/qt/view_fixture.h"
#include "wizard/feedback.h"
#include "wizard/pages.h"
#include "wizard/resources.h"

namespace pg::test {
namespace {

// Dialog units to pixels with the base units 6 x 13, rounded as MulDiv rounds.
int Round(int value, int numerator, int denominator) {
    // Adding half the denominator before the truncating division rounds halves up, which holds for
    // values of zero or more: a height of 14 units gives (14 * 13 + 4) / 8 = 23 pixels.
    return (value * numerator + denominator / 2) / denominator;
}
// Position and size are rounded separately, so the right edge is not the rounded sum of both: x =
// 1 and cx = 1 give 2 + 2 = 4 pixels, while 2 units converted at once give 3.
QRect PixelsOf(const DLGITEMDEF& item) {
    return QRect(Round(item.x, 6, 4), Round(item.y, 13, 8), Round(item.cx, 6, 4),
                 Round(item.cy, 13, 8));
}

INT_PTR CALLBACK QuietDlgProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG;
}

TEST_F(QtViewTest, EveryControlStandsAtItsPixelRectangle) {
    HWND dialog = OpenDialog(InstanceOfResources(&kTestResources), kTestDialog, RecordingDlgProc);
    ASSERT_NE(dialog, nullptr);
    auto window = FindWindow(pg::ui::WindowKind::Dialog, kTestDialog);
    ASSERT_TRUE(window);

    const DLGTEMPLATEDEF& tmpl = TestTemplate();
    QWidget* client = view().ClientWidget(dialog);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->size(), QSize(Round(tmpl.cx, 6, 4), Round(tmpl.cy, 13, 8)));
    EXPECT_EQ(view().WindowWidget(dialog)->pos(), QPoint(window->x, window->y));

    // The loop pairs template items with the model's controls by index, so a differing count has
    // to stop the test before anything is indexed.
    ASSERT_EQ(window->controls.size(), static_cast<size_t>(tmpl.itemCount));
    for (int i = 0; i < tmpl.itemCount; ++i) {
        const DLGITEMDEF& item = tmpl.items[i];
        SCOPED_TRACE(testing::Message() << "item " << i << " id " << item.id);
        QWidget* widget = view().ControlWidget(window->controls[i].hwnd);
        ASSERT_NE(widget, nullptr);
        // A widget's geometry is relative to its parent, so the rectangle compared below means
        // client pixels only if the client widget is the direct parent.
        EXPECT_EQ(widget->parentWidget(), client);
        QRect expected = PixelsOf(item);
        // The class is tested as well because the same style bits mean other things elsewhere:
        // SS_ICON is 3, and so is a button's BS_AUTOCHECKBOX.
        if ((item.style & SS_TYPEMASK) == SS_ICON && item.windowClass == DLGCLASS_STATIC) {
            expected.setSize(QSize(32, 32));  // an icon control takes its icon's size
        }
        EXPECT_EQ(widget->geometry(), expected);
        EXPECT_TRUE(widget->isVisible());
    }
    EndOpenDialog(dialog);
}

TEST_F(QtViewTest, ControlsShowTheirTextsAlignmentAndDefaultLook) {
    HWND dialog = OpenDialog(InstanceOfResources(&kTestResources), kTestDialog, RecordingDlgProc);
    ASSERT_NE(dialog, nullptr);

    auto* next = qobject_cast<QPushButton*>(view().ControlWidget(GetDlgItem(dialog, kTestNext)));
    auto* previous =
        qobject_cast<QPushButton*>(view().ControlWidget(GetDlgItem(dialog, kTestPrevious)));
    ASSERT_TRUE(next && previous);
    EXPECT_EQ(next->text(), QStringLiteral("&Next >"));  // N underlined, Alt+N its mnemonic
    EXPECT_TRUE(next->isDefault());
    EXPECT_FALSE(previous->isDefault());
    // The default button's black frame runs round its whole 75 x 23 pixels.
    const QImage face = next->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The size is settled before any pixel is read: a grab scaled for a dense display would have
    // other dimensions, and the corner checks below would miss the edge.
    ASSERT_EQ(face.size(), QSize(75, 23));
    for (int x = 0; x < face.width(); ++x) {
        ASSERT_EQ(face.pixelColor(x, 0), QColor(Qt::black)) << "x " << x;
        ASSERT_EQ(face.pixelColor(x, face.height() - 1), QColor(Qt::black)) << "x " << x;
    }
    for (int y = 0; y < face.height(); ++y) {
        ASSERT_EQ(face.pixelColor(0, y), QColor(Qt::black)) << "y " << y;
        ASSERT_EQ(face.pixelColor(face.width() - 1, y), QColor(Qt::black)) << "y " << y;
    }
    // One pixel inside the black frame the raised edge begins: white at the top left and grey at
    // the bottom right, here (73, 21).
    EXPECT_EQ(face.pixelColor(1, 1), QColor(Qt::white));
    EXPECT_EQ(face.pixelColor(face.width() - 2, face.height() - 2), QColor(128, 128, 128));

    auto* status = qobject_cast<QLabel*>(view().ControlWidget(GetDlgItem(dialog, kTestStatus)));
    ASSERT_NE(status, nullptr);
    EXPECT_FALSE(status->wordWrap());

    const auto window = FindWindow(pg::ui::WindowKind::Dialog, kTestDialog);
    ASSERT_TRUE(window);
    // These labels are taken by their zero-based place in the template, the order in which the
    // model lists a dialog's controls.
    auto* heading = qobject_cast<QLabel*>(view().ControlWidget(window->controls[4].hwnd));
    auto* left = qobject_cast<QLabel*>(view().ControlWidget(window->controls[5].hwnd));
    ASSERT_TRUE(heading && left);
    EXPECT_TRUE(heading->wordWrap());
    EXPECT_EQ(heading->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(left->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    EXPECT_EQ(left->text(), QStringLiteral("Left text"));
    // The wrapped heading fits its rectangle.
    EXPECT_LE(heading->heightForWidth(heading->width()), heading->height());

    auto* icon = qobject_cast<QLabel*>(view().ControlWidget(window->controls[3].hwnd));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->pixmap().size(), QSize(32, 32));

    // A text the program sets shows up, in a line of its own without wrapping.
    SetWindowTextA(GetDlgItem(dialog, kTestStatus), "Copying a rather long file name.txt");
    // The label may follow the model later than SetWindowTextA returns, so the test waits for the
    // text instead of comparing it at once.
    EXPECT_TRUE(WaitUntil(
        [&] { return status->text() == QStringLiteral("Copying a rather long file name.txt"); }));
    EndOpenDialog(dialog);
}

// Every text of the wizard's templates fits its rectangle in the dialog font: wrapped texts
// in their height, one-line texts in their width.
TEST_F(QtViewTest, TheWizardsTextsFitTheirRectangles) {
    for (WORD id :
         {IDD_WELCOME, IDD_TARGET, IDD_CONFIRM, IDD_PROGRESS, IDD_COMPLETE, IDD_COPYERROR}) {
        SCOPED_TRACE(testing::Message() << "template " << id);
        HWND dialog = OpenDialog(InstanceOfResources(&g_resourceTable), id, QuietDlgProc);
        ASSERT_NE(dialog, nullptr);
        const auto window = FindWindow(pg::ui::WindowKind::Dialog, id);
        ASSERT_TRUE(window);
        for (const auto& control : window->controls) {
            auto* label = qobject_cast<QLabel*>(view().ControlWidget(control.hwnd));
            if (label == nullptr || label->text().isEmpty() || !label->pixmap().isNull()) continue;
            SCOPED_TRACE(label->text().toStdString());
            // Integer division turns the height needed at this width into whole lines: with a font
            // 13 pixels high, 26 pixels give 2.
            const int lines = label->heightForWidth(label->width()) / label->fontMetrics().height();
            if (label->wordWrap()) {
                EXPECT_LE(label->heightForWidth(label->width()), label->height());
            }
            // A wrapping label too low for two lines must also do with one: at a font height of
            // 13, a 20-pixel label is below 26, so its text has to fit the width without a break.
            if (!label->wordWrap() || label->height() < 2 * label->fontMetrics().height()) {
                EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
                EXPECT_LE(lines, 1);
            }
        }
        EndOpenDialog(dialog);
    }
}

struct FrameCase {
    const char* name;
    WORD templateId;
    DLGPROC proc;
    bool caption, closeBox, topmost;
};

class QtWindowFrameTest : public QtViewTest, public testing::WithParamInterface<FrameCase> {};

TEST_P(QtWindowFrameTest, CaptionCloseBoxAndTopmostFollowTheTemplate) {
    const FrameCase& c = GetParam();
    HWND dialog = OpenDialog(InstanceOfResources(&g_resourceTable), c.templateId, c.proc);
    ASSERT_NE(dialog, nullptr);
    QWidget* widget = view().WindowWidget(dialog);
    ASSERT_NE(widget, nullptr);
    auto window = FindWindow(pg::ui::WindowKind::Dialog, c.templateId);
    ASSERT_TRUE(window);
    if (c.topmost) {
        // Topmost comes with placement (SetWindowPos in WM_INITDIALOG).
        EXPECT_TRUE(WaitUntil([&] {
            // The position is read from the model again on each look, because the snapshot taken
            // above may predate the placement; flag and position have to hold in the same look.
            return widget->windowFlags().testFlag(Qt::WindowStaysOnTopHint) &&
                   widget->pos() == QPoint(FindWindow(pg::ui::WindowKind::Dialog, c.templateId)->x,
                                           FindWindow(pg::ui::WindowKind::Dialog, c.templateId)->y);
        }));
    } else {
        EXPECT_FALSE(widget->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }
    const Qt::WindowFlags flags = widget->windowFlags();
    EXPECT_EQ(flags.testFlag(Qt::FramelessWindowHint), !c.caption);
    EXPECT_EQ(flags.testFlag(Qt::WindowTitleHint), c.caption);
    // Checked apart from the caption, because a captioned window can lack the close box, as the
    // CopyError row expects.
    EXPECT_EQ(flags.testFlag(Qt::WindowCloseButtonHint), c.closeBox);
    EXPECT_EQ(view().ClientWidget(dialog)->size(),
              QSize(window->clientWidth, window->clientHeight));
    if (c.caption) {
        EXPECT_EQ(widget->windowTitle().toStdString(), window->caption);
    }
    EndOpenDialog(dialog);
}

// The rows take the three settings apart: Welcome expects all of them, Progress none and CopyError
// the caption alone. A row's name becomes the last part of its test's name.
INSTANTIATE_TEST_SUITE_P(
    Templates, QtWindowFrameTest,
    testing::Values(FrameCase{"Welcome", IDD_WELCOME, WelcomePageProc, true, true, true},
                    FrameCase{"Progress", IDD_PROGRESS, QuietDlgProc, false, false, false},
                    FrameCase{"CopyError", IDD_COPYERROR, CopyErrorDlgProc, true, false, false}),
    [](const testing::TestParamInfo<FrameCase>& p) { return std::string(p.param.name); });

// The copy-error dialog over its owner, the progress page: its template at (0, 0) puts its
// window's top-left corner on the owner's client area's, as USER32 places a dialog over its
// owner, and the view shows it there (the window's frame position, caption included).
TEST_F(QtViewTest, TheCopyErrorDialogSitsOnItsOwnersClientArea) {
    HWND progress = OpenDialog(InstanceOfResources(&g_resourceTable), IDD_PROGRESS, QuietDlgProc);
    ASSERT_NE(progress, nullptr);
    std::thread worker([&] {
        DialogBoxParamA(InstanceOfResources(&g_resourceTable), MAKEINTRESOURCEA(IDD_COPYERROR),
                        progress, CopyErrorDlgProc, 0);
    });
    std::optional<pg::ui::WindowView> question;
    QWidget* widget = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        view().Reconcile();
        question = FindWindow(pg::ui::WindowKind::Dialog, IDD_COPYERROR);
        widget = question ? view().WindowWidget(question->hwnd) : nullptr;
        return widget && widget->isVisible();
    }));
    auto owner = FindWindow(pg::ui::WindowKind::Dialog, IDD_PROGRESS);
    ASSERT_TRUE(owner);
    // The model: the dialog's outer corner is the owner's client corner on the screen (the
    // progress page's frame, a modal frame without a caption, is as wide on every side).
    const int ownerClientX = owner->x + (owner->width - owner->clientWidth) / 2;
    const int ownerClientY = owner->y + (owner->height - owner->clientHeight) / 2;
    EXPECT_EQ(question->x, ownerClientX);
    EXPECT_EQ(question->y, ownerClientY);
    // The view: the dialog's window where the owner's client widget is.
    const QPoint ownerClient = view().ClientWidget(progress)->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(widget->pos(), ownerClient);
    EndDialog(question->hwnd, 0);
    worker.join();
    EndOpenDialog(progress);
}

}  // namespace
}  // namespace pg::test
