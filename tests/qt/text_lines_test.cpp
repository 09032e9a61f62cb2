// Static texts break their lines as word-breaking text drawing does: at blanks, and a word
// longer than the line where the line is full; a path breaks nowhere else.
#include <QFontMetrics>
#include <QImage>
#include <QLabel>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "engine/globals.h"
#include "platform/qt/look.h"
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

// The Confirm details page exists so that the folder can be checked: the page draws it itself,
// centred in the lines its text has room for, and a 99-character folder, the most the Target
// folder page keeps, is drawn whole; the control's text stays the folder.
TEST_F(QtViewTest, ConfirmDetailsDrawsA99CharacterFolderWholeInItsLines) {
    std::string folder =
        "C:\\Program Files\\Pelm\\Pageglow\\Shared Templates\\Backgrounds and "
        "Borders\\Seasonal Collection 2027\\Extra";
    folder.resize(99);
    std::snprintf(g_targetDir, sizeof g_targetDir, "%s", folder.c_str());
    HWND page = OpenDialog(InstanceOfResources(&g_resourceTable), IDD_CONFIRM, ConfirmPageProc);
    ASSERT_NE(page, nullptr);
    struct Ending {
        HWND page;
        ~Ending() { EndDialog(page, 0); }
    } ending{page};
    HWND control = GetDlgItem(page, IDC_CONFIRMDIR);
    std::optional<pg::ui::ControlView> shown;
    ASSERT_TRUE(WaitUntil([&] {
        view().Reconcile();
        shown = FindControl(page, IDC_CONFIRMDIR);
        std::string drawn;
        if (shown)
            for (const auto& op : shown->paint)
                if (op.kind == pg::ui::PaintOp::Kind::Text) drawn += op.text;
        return drawn == folder;
    }));
    EXPECT_EQ(shown->text, folder);
    QWidget* widget = view().ControlWidget(control);
    ASSERT_NE(widget, nullptr);
    const QFontMetrics metrics(pg::qtview::DialogFont());
    std::vector<int> tops;
    for (const auto& op : shown->paint) {
        if (op.kind != pg::ui::PaintOp::Kind::Text) continue;
        const int width = metrics.horizontalAdvance(QString::fromLatin1(op.text.c_str()));
        EXPECT_GE(op.x, 0) << op.text;
        EXPECT_LE(op.x + width, widget->width()) << op.text;
        EXPECT_LE(op.y + metrics.height(), widget->height() + 1) << op.text;
        tops.push_back(op.y);
    }
    EXPECT_EQ(tops.size(), 3u);
    // Drawn so: ink in each of the three lines.
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (int top : tops) {
        int dark = 0;
        for (int y = top; y < std::min(image.height(), top + metrics.height()); ++y)
            for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 96;
        EXPECT_GT(dark, 10) << "line at " << top;
    }
}

}  // namespace
}  // namespace pg::test
