// The progress bar as PaintProgressBar paints it into control 1016 of the real template
// 108, drawn by the view pixel for pixel; and pictures of the windows for a person to look at.
#include <QImage>

#include "tests/qt/view_fixture.h"
#include "wizard/feedback.h"
#include "wizard/pages.h"
#include "wizard/resources.h"

namespace pg::test {
namespace {

INT_PTR CALLBACK PlainPageProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG;
}

class QtProgressBarTest : public QtViewTest {
  protected:
    void SetUp() override {
        QtViewTest::SetUp();
        page_ = OpenDialog(InstanceOfResources(&g_resourceTable), IDD_PROGRESS, PlainPageProc);
        ASSERT_NE(page_, nullptr);
        bar_ = GetDlgItem(page_, IDC_PROGRESSBAR);
        ASSERT_NE(bar_, nullptr);
    }
    void TearDown() override {
        if (page_) EndOpenDialog(page_);
        QtViewTest::TearDown();
    }

    // Paints as the worker does (no device context of its own), then the bar's client area
    // as the view shows it.
    QImage PaintAndGrab(int pos, int total) {
        const auto before = FindControl(page_, IDC_PROGRESSBAR)->paintSerial;
        EXPECT_EQ(PaintProgressBar(page_, nullptr, pos, total), 1);
        EXPECT_TRUE(WaitUntil([&] {
            auto bar = FindControl(page_, IDC_PROGRESSBAR);
            return bar && bar->paintSerial != before;
        }));
        view().Reconcile();
        const auto bar = FindControl(page_, IDC_PROGRESSBAR);
        RECT rect{};
        GetClientRect(bar_, &rect);
        width_ = rect.right;
        height_ = rect.bottom;
        EXPECT_EQ(bar->client.right - bar->client.left, width_);
        QImage whole = view().ControlWidget(bar_)->grab().toImage();
        return whole.copy(bar->client.left, bar->client.top, width_, height_)
            .convertToFormat(QImage::Format_RGB32);
    }

    HWND page_ = nullptr;
    HWND bar_ = nullptr;
    int width_ = 0, height_ = 0;
};

const QColor kDone(0, 0, 0x80);  // COLORREF 0x800000
QColor Face() {
    const DWORD c = GetSysColor(COLOR_BTNFACE);
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

// The white text sits in the band below y = 9 and nowhere else.
struct TextBand {
    int whiteInBand = 0, whiteElsewhere = 0;
};
TextBand CountWhite(const QImage& image, int top, int bottom) {
    TextBand band;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) != QColor(Qt::white)) continue;
            (y >= top && y < bottom ? band.whiteInBand : band.whiteElsewhere)++;
        }
    }
    return band;
}

struct BarCase {
    const char* name;
    int pos, total;
};

class QtBarPixelsTest : public QtProgressBarTest, public testing::WithParamInterface<BarCase> {};

TEST_P(QtBarPixelsTest, DoneAndToDoPartsHaveTheirColoursAndTheTextIsWhite) {
    const BarCase& c = GetParam();
    const QImage bar = PaintAndGrab(c.pos, c.total);
    const int w = width_, h = height_;
    ASSERT_GT(w, 102);
    const int filled = (w - 2) * c.pos / c.total;
    ASSERT_GT(filled, 0);  // something is drawn

    // Rows above and below the text. Drawn without a pen, each part stops one pixel short of
    // its right and bottom edges: the done part covers [2, filled - 1) x [2, h - 2), the to-do
    // part [filled, w - 1) x [1, h - 1).
    for (int y : {2, 3, 8, h - 4, h - 3}) {
        for (int x = 2; x < filled - 1; ++x) {
            ASSERT_EQ(bar.pixelColor(x, y), kDone) << "x " << x << " y " << y;
        }
    }
    for (int y : {1, 2, 8, h - 3, h - 2}) {
        for (int x = filled; x < w - 1; ++x) {
            ASSERT_EQ(bar.pixelColor(x, y), Face()) << "x " << x << " y " << y;
        }
    }
    EXPECT_NE(bar.pixelColor(2, h - 2), kDone);
    if (filled > 3) {
        EXPECT_NE(bar.pixelColor(filled - 1, 4), kDone);
    }
    // The control's black frame stays whole on all four sides.
    for (int x = 0; x < w; ++x) {
        ASSERT_EQ(bar.pixelColor(x, 0), QColor(Qt::black)) << "x " << x;
        ASSERT_EQ(bar.pixelColor(x, h - 1), QColor(Qt::black)) << "x " << x;
    }
    for (int y = 0; y < h; ++y) {
        ASSERT_EQ(bar.pixelColor(0, y), QColor(Qt::black)) << "y " << y;
        ASSERT_EQ(bar.pixelColor(w - 1, y), QColor(Qt::black)) << "y " << y;
    }

    const TextBand text = CountWhite(bar, 9, 9 + 16);
    EXPECT_GT(text.whiteInBand, 10);
    EXPECT_EQ(text.whiteElsewhere, 0);
    // Centred on w / 2: as much white left of the middle as right of it, roughly.
    int left = 0, right = 0;
    for (int y = 9; y < 25; ++y) {
        for (int x = 0; x < w; ++x) {
            if (bar.pixelColor(x, y) == QColor(Qt::white)) (x < w / 2 ? left : right)++;
        }
    }
    EXPECT_GT(left, 0);
    EXPECT_GT(right, 0);
    EXPECT_LT(std::abs(left - right), (left + right) / 2);
}

INSTANTIATE_TEST_SUITE_P(Bars, QtBarPixelsTest,
                         testing::Values(BarCase{"Half", 1873, 3746}, BarCase{"Full", 3746, 3746},
                                         BarCase{"ZeroPercentWithAFewRecordsIn", 37, 3746}),
                         [](const testing::TestParamInfo<BarCase>& p) {
                             return std::string(p.param.name);
                         });

TEST_F(QtProgressBarTest, BeforeTheFirstRecordNothingIsDrawn) {
    const QImage bar = PaintAndGrab(0, 3746);
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            ASSERT_NE(bar.pixelColor(x, y), kDone);
            ASSERT_NE(bar.pixelColor(x, y), QColor(Qt::white));
        }
    }
    // The black frame of the control is all there is.
    EXPECT_EQ(bar.pixelColor(width_ / 2, 0), QColor(Qt::black));
    EXPECT_EQ(bar.pixelColor(width_ - 1, height_ / 2), QColor(Qt::black));
}

TEST_F(QtProgressBarTest, TheLastPaintWins) {
    PaintAndGrab(3746, 3746);
    const QImage bar = PaintAndGrab(1873, 3746);
    EXPECT_EQ(bar.pixelColor(width_ - 3, 3), Face());
}

// Pictures for a person to look at: the copy-error dialog, the progress page half way, and
// the Welcome page with its icons.
TEST_F(QtViewTest, SavesPicturesOfTheWindows) {
    struct Shot {
        WORD id;
        DLGPROC proc;
        const char* file;
        int pos;
    };
    const Shot shots[] = {{IDD_COPYERROR, CopyErrorDlgProc, "dialog113.png", 0},
                          {IDD_PROGRESS, PlainPageProc, "progress_half.png", 1873},
                          {IDD_WELCOME, WelcomePageProc, "welcome.png", 0}};
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.file);
        HWND dialog = OpenDialog(InstanceOfResources(&g_resourceTable), shot.id, shot.proc);
        ASSERT_NE(dialog, nullptr);
        if (shot.pos > 0) {
            SetWindowTextA(GetDlgItem(dialog, IDC_ACTIONLINE), "Copying files");
            SetWindowTextA(GetDlgItem(dialog, IDC_STATUSLINE), "Copying Program\\PageGlow.exe");
            PaintProgressBar(dialog, nullptr, shot.pos, 3746);
        }
        EXPECT_TRUE(WaitUntil([&] { return pg::ui::Settled(dialog); }));
        const QImage screen = view().ScreenImage();
        EXPECT_EQ(screen.size(),
                  QSize(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)));
        RECT outer{};
        GetWindowRect(dialog, &outer);
        const QRect area(QPoint(outer.left, outer.top), QPoint(outer.right - 1, outer.bottom - 1));
        SavePicture(screen.copy(area.adjusted(-8, -8, 8, 8)), shot.file);
        EndOpenDialog(dialog);
    }
    // The whole screen, as the scripted user's shot saves it, from another thread.
    HWND welcome = OpenDialog(InstanceOfResources(&g_resourceTable), IDD_WELCOME, WelcomePageProc);
    const std::string path = BuildDir() + "/test-pictures/qt/screen.png";
    std::atomic<bool> saved{false};
    std::thread script([&] { saved = view().ShotHook()(path); });
    EXPECT_TRUE(WaitUntil([&] { return saved.load(); }));
    script.join();
    EXPECT_TRUE(QImage(QString::fromStdString(path)).size() == QSize(1024, 768));
    EndOpenDialog(welcome);
}

}  // namespace
}  // namespace pg::test
