// Run feedback on the wizard's own templates: status lines, the progress bar's display
// list, the copy-error dialog and FatalError.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "engine/globals.h"
#include "platform/testing.h"
#include "platform/ui/host.h"
#include "platform/win32.h"
#include "tests/ui/test_dialogs.h"
#include "tests/ui/ui_wait.h"
#include "wizard/feedback.h"
#include "wizard/resources.h"

namespace {

using namespace pg::test;
using pg::ui::PaintOp;
using pg::ui::WindowKind;

// Written by the test thread and read by the page's thread in WM_PAINT. They start at 0, and
// PaintProgressBar draws nothing for a total of 0, so the page's own paints leave the bar alone
// until a test stores a position.
std::atomic<int> g_paintPos{0};
std::atomic<int> g_paintTotal{0};

// The progress page's template with a procedure that only paints (no worker).
INT_PTR CALLBACK PaintingPageProc(HWND page, UINT message, WPARAM, LPARAM) {
    if (message != WM_PAINT) return 0;
    PAINTSTRUCT ps;
    // BeginPaint validates the page's update region; without it WM_PAINT would keep coming. The
    // bar is a separate control, so ps.hdc is not passed on: with a null device context
    // PaintProgressBar gets one for the bar itself.
    BeginPaint(page, &ps);
    PaintProgressBar(page, nullptr, g_paintPos, g_paintTotal);
    EndPaint(page, &ps);
    return 1;
}

class FeedbackTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Set before the thread starts, because the thread reads it when it opens the dialog.
        // DialogBoxParamA returns only when the dialog ends, hence a thread of its own for the
        // page.
        g_hInstance = InstanceOfResources(&g_resourceTable);
        ui_ = std::thread([] {
            DialogBoxParamA(g_hInstance, MAKEINTRESOURCEA(IDD_PROGRESS), nullptr, PaintingPageProc,
                            0);
        });
        page_ = WaitForDialog(IDD_PROGRESS);
        ASSERT_TRUE(page_);
        bar_ = ControlOf(*page_, IDC_PROGRESSBAR);
        ASSERT_NE(bar_, nullptr);
        // A client rectangle starts at (0, 0), so its right and bottom are the width and height
        // that the expected coordinates below are worked out from.
        RECT client;
        ASSERT_TRUE(GetClientRect(bar_, &client));
        width_ = client.right;
        height_ = client.bottom;
    }
    void TearDown() override {
        if (page_) EndDialog(page_->hwnd, 0);
        // The counters are read after the join, when the page's thread can no longer hold a device
        // context or brush. A test that leaks either one fails here even if its own checks pass.
        ui_.join();
        EXPECT_EQ(pg::counters::LiveDCs(), 0);
        EXPECT_EQ(pg::counters::LiveGdiObjects(), 0);
    }
    // Takes a new snapshot on each call, since page_ is a copy from SetUp that does not follow
    // later paints. If the page or its bar is not found, the result is an empty view.
    pg::ui::ControlView Bar() {
        for (auto& w : pg::ui::Snapshot())
            if (w.hwnd == page_->hwnd)
                for (auto& c : w.controls)
                    if (c.hwnd == bar_) return c;
        return {};
    }
    HWND Page() const { return page_->hwnd; }

    std::thread ui_;
    std::optional<pg::ui::WindowView> page_;
    HWND bar_ = nullptr;
    int width_ = 0, height_ = 0;
};

// A dialog unit is 6 / 4 pixels wide and 13 / 8 high here: 155 * 6 / 4 = 232.5 rounds to 233, and
// 23 * 13 / 8 = 37.375 rounds to 37.
TEST_F(FeedbackTest, TheBarAreaFollowsTheTemplate) {
    // 155 x 23 dialog units are 233 x 37 pixels; the sunken edge leaves 231 x 35 inside.
    EXPECT_EQ(width_, 231);
    EXPECT_EQ(height_, 35);
}

TEST_F(FeedbackTest, NothingIsDrawnBeforeTheFirstRecord) {
    // The serial tells a paint that drew nothing from no paint at all, which the empty display
    // list alone could not.
    std::uint64_t before = Bar().paintSerial;
    EXPECT_EQ(PaintProgressBar(Page(), nullptr, 0, 3746), 1);
    pg::ui::ControlView bar = Bar();
    EXPECT_GT(bar.paintSerial, before);  // a paint was made, and it is empty
    EXPECT_TRUE(bar.paint.empty());
    EXPECT_EQ(pg::counters::LiveDCs(), 0);
    EXPECT_EQ(pg::counters::LiveGdiObjects(), 0);
}

TEST_F(FeedbackTest, TheFirstPaintThatDrawsCanRead0Percent) {
    const int total = 3746;
    // Finds the first position whose filled width is not 0. With a width of 231 that is 17: 229 *
    // 16 / 3746 gives 0 and 229 * 17 / 3746 gives 1, while 17 * 100 / 3746 is still 0, hence the
    // text "0%".
    int pos = 1;
    while ((width_ - 2) * pos / total == 0) ++pos;
    ASSERT_LT(pos * 100 / total, 1);
    ASSERT_EQ(PaintProgressBar(Page(), nullptr, pos, total), 1);
    auto ops = Bar().paint;
    ASSERT_EQ(ops.size(), 3u);
    EXPECT_EQ(ops[1].rect.right, (width_ - 2) * pos / total);
    EXPECT_EQ(ops[2].text, "0%");
}

TEST_F(FeedbackTest, AFullBarReads100Percent) {
    ASSERT_EQ(PaintProgressBar(Page(), nullptr, 3746, 3746), 1);
    // The operations come in drawing order: the part still to do, the part done, then the text,
    // which must be last to lie on top of both.
    auto ops = Bar().paint;
    ASSERT_EQ(ops.size(), 3u);
    // The part still to do: the grey strip from W - 2 to W, from y = 1.
    EXPECT_EQ(ops[0].kind, PaintOp::Kind::Rectangle);
    EXPECT_EQ(ops[0].rect.left, width_ - 2);
    EXPECT_EQ(ops[0].rect.top, 1);
    EXPECT_EQ(ops[0].rect.right, width_);
    EXPECT_EQ(ops[0].rect.bottom, height_);
    EXPECT_EQ(ops[0].fill, RGB(192, 192, 192));
    EXPECT_FALSE(ops[0].outline);
    // The part done: dark blue from 2 to W - 2.
    EXPECT_EQ(ops[1].kind, PaintOp::Kind::Rectangle);
    EXPECT_EQ(ops[1].rect.left, 2);
    EXPECT_EQ(ops[1].rect.top, 2);
    EXPECT_EQ(ops[1].rect.right, width_ - 2);
    EXPECT_EQ(ops[1].rect.bottom, height_ - 1);
    // A COLORREF keeps blue in its high byte, so this is blue 128 with no red or green.
    EXPECT_EQ(ops[1].fill, COLORREF{0x800000});
    EXPECT_FALSE(ops[1].outline);
    // The text: white, centred at W / 2 with its top at 9, transparent, the system font.
    EXPECT_EQ(ops[2].kind, PaintOp::Kind::Text);
    EXPECT_EQ(ops[2].text, "100%");
    EXPECT_EQ(ops[2].x, width_ / 2);
    EXPECT_EQ(ops[2].y, 9);
    EXPECT_EQ(ops[2].textColor, COLORREF{0xFFFFFF});
    EXPECT_EQ(ops[2].align, UINT{6});
    EXPECT_EQ(ops[2].bkMode, TRANSPARENT);
    EXPECT_EQ(ops[2].font, SYSTEM_FONT);
}

TEST_F(FeedbackTest, PositionsInBetween) {
    struct Case {
        int pos, total;
        const char* text;
    };
    // Both divisions drop the fraction: 2 of 3 reads 66%, not 67%, and 999 of 1000 stays at 99%.
    // At a width of 231 the filled edges are 114, 114, 152 and 228.
    const Case cases[] = {{1873, 3746, "50%"}, {1, 2, "50%"}, {2, 3, "66%"}, {999, 1000, "99%"}};
    for (const Case& c : cases) {
        ASSERT_EQ(PaintProgressBar(Page(), nullptr, c.pos, c.total), 1);
        auto ops = Bar().paint;
        ASSERT_EQ(ops.size(), 3u) << c.pos;
        int filled = (width_ - 2) * c.pos / c.total;
        // The two rectangles meet at the same x, so neither a gap nor an overlap shows between the
        // parts.
        EXPECT_EQ(ops[0].rect.left, filled);
        EXPECT_EQ(ops[1].rect.right, filled);
        EXPECT_EQ(ops[2].text, c.text);
    }
}

// A total of zero or less, or a null page, gives 0 and commits no paint, so the serial stays.
// Compare position 0 of a positive total, which returns 1 and commits an empty paint.
TEST_F(FeedbackTest, NothingToDrawOn) {
    std::uint64_t before = Bar().paintSerial;
    EXPECT_EQ(PaintProgressBar(Page(), nullptr, 5, 0), 0);
    EXPECT_EQ(PaintProgressBar(Page(), nullptr, 5, -3), 0);
    EXPECT_EQ(PaintProgressBar(nullptr, nullptr, 5, 10), 0);
    EXPECT_EQ(Bar().paintSerial, before);
    EXPECT_EQ(pg::counters::LiveDCs(), 0);
}

TEST_F(FeedbackTest, APageWithoutTheBarGivesZero) {
    // The fixture's page holds its own thread until TearDown, so this second dialog needs another.
    // Its procedure handles nothing, and the test ends it through EndDialog before joining.
    std::thread other([] {
        DialogBoxParamA(
            g_hInstance, MAKEINTRESOURCEA(IDD_COMPLETE), nullptr,
            [](HWND, UINT, WPARAM, LPARAM) CALLBACK -> INT_PTR { return 0; }, 0);
    });
    auto complete = WaitForDialog(IDD_COMPLETE);
    ASSERT_TRUE(complete);
    EXPECT_EQ(PaintProgressBar(complete->hwnd, nullptr, 5, 10), 0);
    EXPECT_EQ(pg::counters::LiveDCs(), 0);
    EndDialog(complete->hwnd, 0);
    other.join();
}

TEST_F(FeedbackTest, AGivenDeviceContextIsUsedAndNotReleased) {
    // The test owns this device context, so the one still counted after the call is its own.
    // PaintProgressBar must neither release it nor leave its brushes selected in it.
    HDC dc = GetDC(bar_);
    ASSERT_NE(dc, nullptr);
    std::uint64_t before = Bar().paintSerial;
    EXPECT_EQ(PaintProgressBar(Page(), dc, 10, 10), 1);
    EXPECT_EQ(pg::counters::LiveDCs(), 1);
    EXPECT_EQ(Bar().paintSerial, before);  // nothing committed yet
    // Everything selected was put back: the brushes could be deleted.
    EXPECT_EQ(pg::counters::LiveGdiObjects(), 0);
    // Releasing the device context is what commits the paint: only now does the bar's display list
    // hold the three operations.
    EXPECT_EQ(ReleaseDC(bar_, dc), 1);
    EXPECT_EQ(Bar().paint.size(), 3u);
}

// The page paints on its own thread on WM_PAINT, the worker on its own: the last wins.
TEST_F(FeedbackTest, TheLastCommittedPaintWins) {
    ASSERT_EQ(PaintProgressBar(Page(), nullptr, 3746, 3746), 1);
    // Taken after this thread's own paint, so that the wait below looks for a later one.
    // RequestPaint has the page's thread do the painting, which may come after the call returns.
    std::uint64_t serial = Bar().paintSerial;
    g_paintPos = 1873;
    g_paintTotal = 3746;
    pg::ui::RequestPaint(Page());
    ASSERT_TRUE(WaitUntil([&] { return Bar().paintSerial > serial; }));
    EXPECT_EQ(Bar().paint.back().text, "50%");
    ASSERT_EQ(PaintProgressBar(Page(), nullptr, 3746, 3746), 1);
    EXPECT_EQ(Bar().paint.back().text, "100%");
}

TEST_F(FeedbackTest, StatusLinesAreTheTwoTextsOfThePage) {
    HWND action = GetActionLine(Page());
    HWND status = GetStatusLine(Page());
    EXPECT_EQ(action, ControlOf(*page_, IDC_ACTIONLINE));
    EXPECT_EQ(status, ControlOf(*page_, IDC_STATUSLINE));
    EXPECT_EQ(GetActionLine(nullptr), nullptr);
    EXPECT_EQ(GetStatusLine(nullptr), nullptr);
    // Created before the texts are set, so that it records them. Each line gives the kind of
    // event, the template id, the control id and the text; the call with a null window adds none.
    EventLog events;
    // From this thread, as the worker does: carried out by the page's thread.
    SetLineText("Thread info", status);
    SetLineText("Copying files", action);
    SetLineText("ignored", nullptr);
    char text[32];
    GetWindowTextA(status, text, 32);
    EXPECT_STREQ(text, "Thread info");
    // The history begins with the text from the template, so the first change is its second entry.
    EXPECT_EQ(pg::ui::TextHistory(action),
              (std::vector<std::string>{"(Current Action)", "Copying files"}));
    EXPECT_EQ(events.Lines("text"), (std::vector<std::string>{"text\t108\t1012\tThread info",
                                                              "text\t108\t1010\tCopying files"}));
}

// The copy-error dialog, run on this thread (the worker's place) over the progress page.
class CopyErrorTest : public FeedbackTest {
  protected:
    // Assigning to a std::thread that is still joinable ends the process, so Close must come
    // between two calls of Open.
    void Open() {
        worker_ = std::thread([this] {
            result_ = DialogBoxParamA(g_hInstance, MAKEINTRESOURCEA(IDD_COPYERROR), Page(),
                                      CopyErrorDlgProc, 0);
            // Set after result_, so whoever sees returned_ true also sees the result of this run.
            returned_ = true;
        });
        dialog_ = WaitForDialog(IDD_COPYERROR);
    }
    // Waits for the dialog to return, so it must have been ended first, by an input or by
    // EndDialog. After the join result_ is final. The joinable check lets TearDown call this again
    // after a test already has.
    void Close() {
        if (worker_.joinable()) worker_.join();
    }
    void TearDown() override {
        // Ends a dialog that a test left open, as after a failed assertion; otherwise the join
        // would wait forever. This comes before the base TearDown because the dialog is owned by
        // the page that it ends. 99 is not the result of any button.
        if (!returned_ && dialog_) EndDialog(dialog_->hwnd, 99);
        Close();
        FeedbackTest::TearDown();
    }
    std::thread worker_;
    std::optional<pg::ui::WindowView> dialog_;
    // Starts at a value that none of the buttons gives, so a result that was never stored is not
    // taken for one of theirs.
    std::atomic<INT_PTR> result_{-9};
    std::atomic<bool> returned_{false};
};

TEST_F(CopyErrorTest, TemplateGeometryAndStyles) {
    Open();
    ASSERT_TRUE(dialog_);
    const pg::ui::WindowView& d = *dialog_;
    EXPECT_EQ(d.caption, "Could not copy DLL");
    // Sizes round to the nearest pixel, so 331.5 becomes 332 and 224.25 becomes 224.
    EXPECT_EQ(d.clientWidth, 332);   // 221 * 6 / 4 = 331.5
    EXPECT_EQ(d.clientHeight, 224);  // 138 * 13 / 8 = 224.25
    EXPECT_EQ(d.style & WS_CAPTION, WS_CAPTION);
    EXPECT_EQ(d.style & WS_SYSMENU, 0u);
    EXPECT_NE(d.style & DS_MODALFRAME, 0u);
    EXPECT_EQ(d.owner, Page());
    EXPECT_FALSE(pg::ui::CloseBox(d.hwnd));
    // Not moved: where a template at (0, 0) relative to its owner's client area goes.
    RECT pageRect;
    GetWindowRect(Page(), &pageRect);
    EXPECT_EQ(d.x, pageRect.left + 3);
    EXPECT_EQ(d.y, pageRect.top + 3);
    // The owner is disabled while it is up.
    EXPECT_FALSE(IsWindowEnabled(Page()));

    struct Expected {
        int id;
        WORD windowClass;
        bool defaultStyle;
        const char* text;
        RECT rect;
    };
    // Rectangles are in pixels of the dialog's client area, written as left, top, left + width,
    // top + height. For scale, a button of 50 x 14 dialog units at (164, 117), as in
    // focus_test.cpp, comes to 75 x 23 pixels at (246, 190).
    const Expected controls[] = {
        {IDC_RETRY, DLGCLASS_BUTTON, false, "&Retry", {246, 190, 246 + 75, 190 + 23}},
        {IDC_IGNORE, DLGCLASS_BUTTON, false, "&Ignore", {132, 190, 132 + 75, 190 + 23}},
        {IDC_STATIC_ITEM,
         DLGCLASS_STATIC,
         false,
         "A component that this program is trying to update could not be accessed.",
         {11, 11, 11 + 311, 11 + 34}},
        {IDC_STATIC_ITEM,
         DLGCLASS_STATIC,
         false,
         "Please shut down any other programs you may have running on your computer and select "
         "Retry to attempt to install this component again.",
         {11, 49, 11 + 311, 49 + 44}},
        {IDC_STATIC_ITEM,
         DLGCLASS_STATIC,
         false,
         " Alternatively select Ignore to continue without this file.",
         {11, 153, 11 + 311, 153 + 18}},
        {IDC_QUIT, DLGCLASS_BUTTON, true, "&Quit", {11, 190, 11 + 75, 190 + 23}},
        {IDC_STATIC_ITEM,
         DLGCLASS_STATIC,
         false,
         "Select Quit to exit the installation. If you get many errors during installation, it "
         "may be worth restarting the computer and running the setup again.",
         {11, 101, 11 + 311, 101 + 46}},
    };
    // The loop indexes both lists, so the sizes must agree first. Controls are matched by position
    // because the four texts share one id.
    ASSERT_EQ(d.controls.size(), std::size(controls));
    for (std::size_t i = 0; i < std::size(controls); ++i) {
        const auto& c = d.controls[i];
        const auto& e = controls[i];
        EXPECT_EQ(c.id, e.id) << i;
        EXPECT_EQ(c.windowClass, e.windowClass) << i;
        EXPECT_EQ(c.text, e.text) << i;
        EXPECT_EQ(c.rect.left, e.rect.left) << i;
        EXPECT_EQ(c.rect.top, e.rect.top) << i;
        EXPECT_EQ(c.rect.right, e.rect.right) << i;
        EXPECT_EQ(c.rect.bottom, e.rect.bottom) << i;
        // The low style bits mean something else for a static control, so the button type counts
        // only together with the button class. Retry is expected without the default style, as
        // Quit has taken it by the time of the snapshot.
        EXPECT_EQ((c.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON && c.windowClass == DLGCLASS_BUTTON,
                  e.defaultStyle)
            << i;
    }
    // Both Retry and Quit carry the default style in the template. As the dialog manager
    // makes them, each default button takes the default from the one before: Quit, the last,
    // is the default (DM_GETDEFID) and the only one drawn so, while the focus starts on Retry.
    EXPECT_FALSE(d.controls[0].isDefault);
    EXPECT_TRUE(d.controls[5].isDefault);
    EXPECT_EQ(d.focus, d.controls[0].hwnd);
    // The reply carries the default button's id in its low word and DC_HASDEFID in its high word.
    EXPECT_EQ(SendMessageA(d.hwnd, DM_GETDEFID, 0, 0),
              static_cast<LRESULT>(MAKEWPARAM(IDC_QUIT, DC_HASDEFID)));
}

TEST_F(CopyErrorTest, ResultsOfItsButtonsAndKeys) {
    struct Case {
        const char* what;
        // Gives the input to the dialog and returns whether it was accepted, which is separate
        // from what the dialog then does with it: "x" is accepted and changes nothing.
        std::function<bool(const pg::ui::WindowView&)> input;
        std::optional<INT_PTR> result;  // nullopt: the dialog stays
    };
    auto click = [](int id) {
        return [id](const pg::ui::WindowView& d) { return pg::ui::Click(ControlOf(d, id)); };
    };
    auto key = [](pg::ui::Key k) {
        return [k](const pg::ui::WindowView& d) { return pg::ui::PressKey(d.hwnd, k); };
    };
    // Keys in turn, each handled before the next.
    auto keys = [](std::vector<pg::ui::Key> ks) {
        return [ks](const pg::ui::WindowView& d) {
            const DWORD thread = pg::ui::WindowThread(d.hwnd);  // the last key may end it
            for (pg::ui::Key k : ks) {
                if (!pg::ui::PressKey(d.hwnd, k)) return false;
                if (!WaitSettled(thread)) return false;
            }
            return true;
        };
    };
    auto letter = [](char c) {
        return [c](const pg::ui::WindowView& d) { return pg::ui::PressLetter(d.hwnd, c, false); };
    };
    using K = pg::ui::Key;
    // The tab order is Retry, Ignore, Quit, with the texts passed over. Tab moves the default
    // along with the focus, so Tab and Enter press Ignore and give 0, while Shift+Tab goes round
    // from Retry to Quit and gives -1. Space presses the focused button whatever the default is.
    // The mnemonics work in either case.
    const Case cases[] = {
        {"Retry", click(IDC_RETRY), 1},
        {"Ignore", click(IDC_IGNORE), 0},
        {"Quit", click(IDC_QUIT), -1},
        // The focus starts on Retry, drawn plain: Enter presses the default, Quit.
        {"Enter", key(K::Enter), -1},
        {"Space", key(K::Space), 1},
        {"Tab, Enter", keys({K::Tab, K::Enter}), 0},
        {"Tab, Tab, Enter", keys({K::Tab, K::Tab, K::Enter}), -1},
        {"Shift+Tab, Enter", keys({K::ShiftTab, K::Enter}), -1},
        {"Right, Space", keys({K::Right, K::Space}), 0},
        {"i", letter('i'), 0},
        {"Q", letter('Q'), -1},
        {"x", letter('x'), std::nullopt},
        {"Esc", key(pg::ui::Key::Escape), std::nullopt},
        {"Alt+F4", key(pg::ui::Key::AltF4), std::nullopt},
    };
    for (const Case& c : cases) {
        // The case before left this true. It must be false again for the check that a dialog
        // stayed open, and for TearDown to end a dialog that is still up.
        returned_ = false;
        Open();
        ASSERT_TRUE(dialog_) << c.what;
        // Taken before the input, which may destroy the window that the thread is looked up by.
        DWORD thread = pg::ui::WindowThread(dialog_->hwnd);
        ASSERT_TRUE(c.input(*dialog_)) << c.what;
        // Once the thread has settled the input has been handled, so a dialog that is still open
        // has really ignored it.
        ASSERT_TRUE(WaitSettled(thread)) << c.what;
        if (c.result) {
            Close();
            EXPECT_EQ(result_, *c.result) << c.what;
            // Ending the modal dialog must enable its owner again.
            EXPECT_TRUE(IsWindowEnabled(Page())) << c.what;
        } else {
            EXPECT_FALSE(returned_) << c.what;
            EXPECT_TRUE(IsWindow(dialog_->hwnd)) << c.what;
            // The dialog stays open in these cases, so it is ended here to let the worker return
            // before the next Open.
            EndDialog(dialog_->hwnd, 99);
            Close();
        }
    }
    // Other messages and commands are left alone.
    EXPECT_EQ(CopyErrorDlgProc(nullptr, WM_COMMAND, IDCANCEL, 0), 0);
    EXPECT_EQ(CopyErrorDlgProc(nullptr, WM_CLOSE, 0, 0), 0);
    EXPECT_EQ(CopyErrorDlgProc(nullptr, WM_INITDIALOG, 0, 0), 0);
    EXPECT_EQ(CopyErrorDlgProc(nullptr, WM_USER + 1017, IDC_RETRY, 0), 0);
}

TEST(FatalError, TextsCaptionAndTheQuitOfTheCallingThreadOnly) {
    struct Case {
        int code;
        const char* text;
    };
    // The last three codes have no text of their own and share the general one, which does not
    // show the code.
    const Case cases[] = {
        {1, "Error 1 - Could not find window"},
        {2, "Error 2 - Could not read find current directory"},
        {101, "Error 101 - Could not find script file"},
        {102, "Error 102 - Couldn't get system directory"},
        {103, "Error 103 - Couldn't get font directory"},
        {0, "Terminal installer error - Closing program"},
        {3, "Terminal installer error - Closing program"},
        {-1, "Terminal installer error - Closing program"},
    };
    for (const Case& c : cases) {
        // One log for each case, so the check at the end of the loop finds this case's box alone.
        EventLog events;
        // A page on another thread, which the quit must not reach.
        g_hInstance = InstanceOfResources(&g_resourceTable);
        std::atomic<bool> pageReturned{false};
        std::thread ui([&] {
            DialogBoxParamA(
                g_hInstance, MAKEINTRESOURCEA(IDD_WELCOME), nullptr,
                [](HWND, UINT, WPARAM, LPARAM) CALLBACK -> INT_PTR { return 0; }, 0);
            pageReturned = true;
        });
        auto page = WaitForDialog(IDD_WELCOME);
        ASSERT_TRUE(page);
        MSG msg{};
        // Starts as TRUE so that the FALSE expected below must come from GetMessageA, which
        // returns it for WM_QUIT.
        BOOL got = TRUE;
        std::thread worker([&] {
            FatalError(c.code);
            // Must run on the thread that called FatalError, since a quit is posted to the calling
            // thread's own queue. FatalError returns only after the box is answered, so the quit
            // is read after that.
            got = GetMessageA(&msg, nullptr, 0, 0);
        });
        auto box = WaitForKind(WindowKind::MessageBox);
        ASSERT_TRUE(box) << c.code;
        EXPECT_EQ(box->caption, "Error");
        EXPECT_EQ(box->boxText, c.text);
        EXPECT_EQ(box->boxType, UINT{MB_OK});  // an OK button and no icon
        EXPECT_EQ(box->owner, nullptr);
        ASSERT_TRUE(pg::ui::AnswerBox(box->hwnd, IDOK));
        worker.join();
        EXPECT_EQ(got, FALSE);
        EXPECT_EQ(msg.message, UINT{WM_QUIT});
        EXPECT_EQ(msg.wParam, 0u);
        // The page's thread got no quit: its page is still up.
        EXPECT_TRUE(WaitUntil([&] { return pg::ui::Settled(page->hwnd); }));
        EXPECT_FALSE(pageReturned);
        EXPECT_TRUE(IsWindowVisible(page->hwnd));
        EndDialog(page->hwnd, 0);
        ui.join();
        // A box is logged with its caption, its text and the answer it got.
        EXPECT_EQ(events.Lines("box"),
                  std::vector<std::string>{std::string("box\tError\t") + c.text + "\tOK"});
    }
}

// Nobody answers this box: the quit posted first closes it, so the thread can be joined and the
// log shows "none" where an answered box shows "OK". The text is still recorded.
TEST(FatalError, WithAQuitPendingTheBoxClosesAtOnce) {
    EventLog events;
    std::thread t([] {
        PostQuitMessage(0);
        FatalError(2);
    });
    t.join();
    EXPECT_EQ(events.Lines("box"),
              std::vector<std::string>{"box\tError\tError 2 - Could not read find current "
                                       "directory\tnone"});
}

// Every template of the wizard is in the resource table, with its caption and styles.
TEST(Templates, EveryDialogOfTheWizard) {
    struct Case {
        WORD id;
        const char* caption;
        int controls;
        // The template's own size in dialog units, not pixels.
        int cx, cy;
        bool closeBox;
    };
    const Case cases[] = {
        {IDD_WELCOME, "Installer - Welcome", 14, 231, 158, true},
        {IDD_TARGET, "Installer - Target Folder", 10, 231, 158, true},
        {IDD_CONFIRM, "Installer - Confirm Details", 7, 231, 158, true},
        {IDD_PROGRESS, "", 6, 231, 158, false},
        {IDD_COMPLETE, "Installer - Install complete", 6, 231, 158, true},
        {IDD_COPYERROR, "Could not copy DLL", 7, 221, 138, false},
        {IDD_INSTALLTYPE, "Installer - Install Type", 9, 231, 158, true},
        {IDD_NOLONGNAMES, "Installer - No Long Filename Support", 7, 231, 158, true},
    };
    // Together with the search below, which must find each of the eight different ids, an equal
    // count means that the table holds no other template.
    ASSERT_EQ(g_resourceTable.dialogCount, static_cast<int>(std::size(cases)));
    for (const Case& c : cases) {
        const DLGTEMPLATEDEF* t = nullptr;
        // Searched by id, so the order of the dialogs in the table is free.
        for (int i = 0; i < g_resourceTable.dialogCount; ++i)
            if (g_resourceTable.dialogs[i].id == c.id) t = &g_resourceTable.dialogs[i];
        ASSERT_NE(t, nullptr) << c.id;
        EXPECT_STREQ(t->caption, c.caption);
        EXPECT_EQ(t->itemCount, c.controls) << c.id;
        EXPECT_EQ(t->cx, c.cx);
        EXPECT_EQ(t->cy, c.cy);
        EXPECT_STREQ(t->fontName, "MS Sans Serif");
        EXPECT_EQ(t->pointSize, 8);
        EXPECT_NE(t->style & WS_VISIBLE, 0u);
        EXPECT_NE(t->style & DS_MODALFRAME, 0u);
        EXPECT_EQ((t->style & WS_SYSMENU) != 0, c.closeBox) << c.id;
        // The copy-error dialog opens over the progress page and is the one template that does not
        // ask to come to the foreground.
        bool page = c.id != IDD_COPYERROR;
        EXPECT_EQ((t->style & DS_SETFOREGROUND) != 0, page) << c.id;
        // WS_CAPTION is made of two style bits, WS_BORDER and WS_DLGFRAME, so the whole mask is
        // compared; a window with just a border would pass a test for nonzero.
        EXPECT_EQ((t->style & WS_CAPTION) == WS_CAPTION, c.id != IDD_PROGRESS) << c.id;
        for (int i = 0; i < t->itemCount; ++i) {
            const DLGITEMDEF& item = t->items[i];
            // The class is checked first, as these low bits give an icon only in a static control.
            // Each icon in a template must be one of the two that the table holds.
            if (item.windowClass == DLGCLASS_STATIC && (item.style & SS_TYPEMASK) == SS_ICON) {
                EXPECT_TRUE(item.iconId == IDI_PAGE || item.iconId == IDI_BULLET);
            }
        }
    }
    ASSERT_EQ(g_resourceTable.iconCount, 2);
    EXPECT_EQ(g_resourceTable.icons[0].id, IDI_PAGE);
    EXPECT_EQ(g_resourceTable.icons[1].id, IDI_BULLET);
}

}  // namespace
