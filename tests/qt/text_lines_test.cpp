// Static texts break their lines as word-breaking text drawing does: at blanks, and a word
// longer than the line where the line is full; a path breaks nowhere else.
#include <QImage>
#include <QLabel>

#include "platform/qt/text_lines.h"
#include "tests/qt/view_fixture.h"
#include "wizard/pages.h"
#include "wizard/resources.h"

namespace pg::test {
namespace {

using pg::qtview::BreakLines;

TEST(TextLines, BreakAtBlanksAndWhereALongWordFillsTheLine) {
    struct Case {
        const char* text;
        int columns;  // the line's width in characters of 6 pixels
        std::vector<QString> lines;
    };
    const Case cases[] = {
        {"one two three", 7, {"one two", "three"}},
        {"one two three", 6, {"one", "two", "three"}},
        {"C:\\Program Files\\Pelm\\Pageglow", 10, {"C:\\Program", "Files\\Pelm", "\\Pageglow"}},
        {"C:\\Pelm\\Pageglow\\Installation\\Folder",
         20,
         {"C:\\Pelm\\Pageglow\\Ins", "tallation\\Folder"}},
        {"ab cdefghijkl", 5, {"ab", "cdefg", "hijkl"}},
        {"ab   cd", 3, {"ab", "cd"}},
        {"abc", 0, {"abc"}},
        {"abc", 1, {"a", "b", "c"}},
        {" Alternatively select", 40, {" Alternatively select"}},
        {"a\nb", 40, {"a", "b"}},
        {"a\r\n\nb", 40, {"a", "", "b"}},
        {"", 40, {""}},
        {"fits exactly", 12, {"fits exactly"}},
        {"two  blanks", 4, {"two", "blan", "ks"}},
    };
    auto sixEach = [](const QString& s) { return static_cast<int>(s.size()) * 6; };
    for (const Case& c : cases) {
        EXPECT_EQ(BreakLines(QString::fromLatin1(c.text), c.columns * 6, sixEach), c.lines)
            << c.text << " in " << c.columns;
    }
}

INT_PTR CALLBACK QuietProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG;
}

// The Confirm details page exists so that the folder can be checked: a long folder without a
// blank fills the first line of its one-line control as far as it fits, from its start.
TEST_F(QtViewTest, ALongFolderOnConfirmDetailsFillsItsFirstLine) {
    HWND page = OpenDialog(InstanceOfResources(&g_resourceTable), IDD_CONFIRM, QuietProc);
    ASSERT_NE(page, nullptr);
    const std::string folder = "C:\\Pelm\\Pageglow_Installation_Folder_Name1";
    ASSERT_EQ(folder.size(), 42u);
    HWND control = GetDlgItem(page, IDC_CONFIRMDIR);
    ASSERT_TRUE(SetWindowTextA(control, folder.c_str()));
    auto* label = qobject_cast<QLabel*>(view().ControlWidget(control));
    ASSERT_NE(label, nullptr);
    ASSERT_TRUE(WaitUntil([&] {
        view().Reconcile();
        return label->text() == QString::fromStdString(folder);
    }));
    const QFontMetrics metrics = label->fontMetrics();
    const auto lines = BreakLines(label->text(), label->width(),
                                  [&](const QString& s) { return metrics.horizontalAdvance(s); });
    ASSERT_GE(lines.size(), 1u);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("C:\\Pelm\\Pageglow_")));
    EXPECT_LE(metrics.horizontalAdvance(lines[0]), label->width());
    if (lines.size() > 1) {
        EXPECT_GT(metrics.horizontalAdvance(lines[0] + lines[1].front()), label->width());
    }
    // Drawn so: the first line's ink reaches from near the left edge to near the right one.
    const QImage image = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int leftmost = image.width(), rightmost = -1;
    for (int y = 0; y < std::min(image.height(), metrics.height()); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) >= 96) continue;
            leftmost = std::min(leftmost, x);
            rightmost = std::max(rightmost, x);
        }
    }
    EXPECT_LT(leftmost, image.width() / 8);
    EXPECT_GT(rightmost, image.width() * 7 / 8);
    EndOpenDialog(page);
}

}  // namespace
}  // namespace pg::test
