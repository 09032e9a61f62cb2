// Messages between threads, message boxes, activation, the folder browser and CreateThread.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>

#include "platform/testing.h"
#include "platform/ui/host.h"
#include "platform/ui/text_history.h"
#include "platform/win32.h"
#include "tests/ui/test_dialogs.h"
#include "tests/ui/ui_wait.h"

namespace {

using namespace pg::test;
using pg::ui::WindowKind;

// A dialog run on a thread of its own for the length of a test.
class DialogThread {
  public:
    explicit DialogThread(int templateId, HWND owner = nullptr) {
        thread_ = std::thread([this, templateId, owner] {
            threadId_ = GetCurrentThreadId();
            result_ =
                DialogBoxParamA(TestInstance(), MAKEINTRESOURCEA(static_cast<WORD>(templateId)),
                                owner, Recorder::Proc, 0);
        });
        view_ = WaitForDialog(templateId);
    }
    ~DialogThread() {
        if (view_) EndDialog(view_->hwnd, 0);
        thread_.join();
    }
    const pg::ui::WindowView& View() const { return *view_; }
    HWND Hwnd() const { return view_->hwnd; }
    DWORD ThreadId() const { return threadId_; }
    bool Ok() const { return view_.has_value(); }

  private:
    std::thread thread_;
    std::atomic<DWORD> threadId_{0};
    std::atomic<INT_PTR> result_{0};
    std::optional<pg::ui::WindowView> view_;
};

// SetWindowTextA on another thread's control is carried out by the owner, which raises
// EN_UPDATE and then EN_CHANGE there; the caller returns when it is done.
TEST(UiMessages, CrossThreadSetWindowTextRunsOnTheOwner) {
    Recorder::Get().Reset();
    EventLog events;
    DialogThread ui(kMain);
    ASSERT_TRUE(ui.Ok());
    HWND edit = ControlOf(ui.View(), kEdit);
    HWND label = ControlOf(ui.View(), kLabel);
    ASSERT_NE(GetCurrentThreadId(), ui.ThreadId());

    ASSERT_TRUE(SetWindowTextA(edit, "C:\\Pelm"));
    // Done by the time the call returns: the text, its history, and the notification.
    char text[32];
    EXPECT_EQ(GetWindowTextA(edit, text, 32), 7);
    EXPECT_STREQ(text, "C:\\Pelm");
    auto commands = Recorder::Get().Messages(WM_COMMAND);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].wParam, MAKEWPARAM(kEdit, EN_UPDATE));
    EXPECT_EQ(commands[1].wParam, MAKEWPARAM(kEdit, EN_CHANGE));
    for (const auto& command : commands) {
        EXPECT_EQ(command.lParam, reinterpret_cast<LPARAM>(edit));
        EXPECT_EQ(command.thread, ui.ThreadId());
    }

    ASSERT_TRUE(SetWindowTextA(label, "one"));
    ASSERT_TRUE(SetWindowTextA(label, "two\nlines"));
    EXPECT_EQ(pg::ui::TextHistory(label), (std::vector<std::string>{"Label", "one", "two\nlines"}));
    EXPECT_EQ(Recorder::Get().Messages(WM_COMMAND).size(), 2u);  // statics do not notify

    // Typing raises the same notification, after the field took the focus as a click gives it.
    Recorder::Get().Reset();
    ASSERT_TRUE(pg::ui::Type(edit, "typed"));
    ASSERT_TRUE(WaitSettled(ui.ThreadId()));
    commands = Recorder::Get().Messages(WM_COMMAND);
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(HIWORD(commands[0].wParam), EN_SETFOCUS);
    EXPECT_EQ(HIWORD(commands[1].wParam), EN_UPDATE);
    EXPECT_EQ(HIWORD(commands[2].wParam), EN_CHANGE);

    // GetWindowTextA stops at the count given: count - 1 characters and a terminator.
    EXPECT_EQ(GetWindowTextA(edit, text, 3), 2);
    EXPECT_STREQ(text, "ty");
    EXPECT_EQ(GetWindowTextA(edit, text, 0), 0);

    auto lines = events.Lines("text");
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "text\t1\t12\tC:\\Pelm");
    EXPECT_EQ(lines[2], "text\t1\t13\ttwo\nlines");
}

// A progress line is given a text per file: its history keeps the template text and the
// latest texts in order, never all of them; the transcript still gets every one.
TEST(UiMessages, TextHistoryKeepsTheTemplateTextAndTheLatest) {
    Recorder::Get().Reset();
    EventLog events;
    DialogThread ui(kMain);
    ASSERT_TRUE(ui.Ok());
    HWND label = ControlOf(ui.View(), kLabel);
    const int given = 1000;
    for (int i = 0; i < given; ++i) ASSERT_TRUE(SetWindowTextA(label, std::to_string(i).c_str()));
    auto history = pg::ui::TextHistory(label);
    const std::size_t kept = pg::ui::model::TextHistory::kRecent;
    ASSERT_EQ(history.size(), kept + 1);
    EXPECT_EQ(history.front(), "Label");
    for (std::size_t i = 1; i < history.size(); ++i)
        EXPECT_EQ(history[i], std::to_string(given - kept + i - 1)) << i;
    EXPECT_EQ(events.Lines("text").size(), static_cast<std::size_t>(given));
}

// While a thread waits for another thread to run its message, it runs messages sent to its
// own windows: two threads sending to each other do not deadlock.
TEST(UiMessages, SendersStillRunMessagesSentToThem) {
    static std::atomic<HWND> g_main{nullptr}, g_third{nullptr};
    static std::atomic<LRESULT> g_result{0};
    Recorder::Get().Reset([](HWND dialog, UINT message, WPARAM wParam, LPARAM) CALLBACK -> INT_PTR {
        if (message == WM_COMMAND && LOWORD(wParam) == kOther && dialog == g_main.load()) {
            g_result = SendMessageA(g_third, WM_USER + 5, 0, 0);
            return 1;
        }
        if (message == WM_USER + 5) return SendMessageA(g_main, WM_USER + 6, 0, 0) + 1;
        if (message == WM_USER + 6) return 41;
        return 0;
    });
    DialogThread main(kMain);
    DialogThread third(kThird);
    ASSERT_TRUE(main.Ok() && third.Ok());
    g_main = main.Hwnd();
    g_third = third.Hwnd();
    // Activation moved to the newer dialog; clicking needs no activation.
    ASSERT_TRUE(pg::ui::Click(ControlOf(main.View(), kOther)));
    ASSERT_TRUE(WaitUntil([] { return g_result.load() == 42; }));
    // And a plain cross-thread send returns the procedure's result.
    EXPECT_EQ(SendMessageA(third.Hwnd(), WM_USER + 6, 0, 0), 41);
}

TEST(UiMessages, BroadcastReachesEveryTopLevelWindowOnItsOwnThread) {
    Recorder::Get().Reset();
    DialogThread a(kMain);
    DialogThread b(kThird);
    ASSERT_TRUE(a.Ok() && b.Ok());
    EXPECT_TRUE(SendMessageA(HWND_BROADCAST, WM_FONTCHANGE, 0, 0));
    // Sent, not posted: both have handled it when the call returns.
    auto got = Recorder::Get().Messages(WM_FONTCHANGE);
    ASSERT_EQ(got.size(), 2u);
    for (auto& r : got) {
        if (r.hwnd == a.Hwnd())
            EXPECT_EQ(r.thread, a.ThreadId());
        else
            EXPECT_EQ(r.thread, b.ThreadId());
    }
    EXPECT_NE(got[0].hwnd, got[1].hwnd);
}

TEST(UiMessages, PostedMessagesAndTheQuitReachTheMessageLoop) {
    std::vector<UINT> seen;
    int exitCode = -1;
    std::thread t([&] {
        PostMessageA(nullptr, WM_USER + 1, 7, 8);
        PostQuitMessage(4);
        MSG msg;
        while (GetMessageA(&msg, nullptr, 0, 0)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
            seen.push_back(msg.message);
        }
        exitCode = static_cast<int>(msg.wParam);
    });
    t.join();
    EXPECT_EQ(seen, std::vector<UINT>{WM_USER + 1});
    EXPECT_EQ(exitCode, 4);
}

TEST(UiMessageBox, ReturnsAtOnceWhileAQuitIsPendingAndKeepsIt) {
    EventLog events;
    int first = -1, second = -1;
    MSG msg{};
    std::thread t([&] {
        PostQuitMessage(0);
        first = MessageBoxA(nullptr, "Error 2 - text", "Error", MB_OK);
        second = MessageBoxA(nullptr, "again", "Warning", MB_YESNO);
        GetMessageA(&msg, nullptr, 0, 0);
    });
    t.join();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(msg.message, UINT{WM_QUIT});
    EXPECT_EQ(events.Lines("box"), (std::vector<std::string>{"box\tError\tError 2 - text\tnone",
                                                             "box\tWarning\tagain\tnone"}));
}

// A box is modal: its owner is disabled and inactive while it is up, and gets both back.
TEST(UiMessageBox, ModalOverItsOwnerUntilAnswered) {
    std::atomic<int> answer{-1};
    Recorder::Get().Reset(
        [&](HWND dialog, UINT message, WPARAM wParam, LPARAM) CALLBACK -> INT_PTR {
            if (message == WM_COMMAND && LOWORD(wParam) == kOther) {
                answer = MessageBoxA(dialog, "Target folder could not be found - Create?",
                                     "Warning", MB_YESNO);
                return 1;
            }
            return 0;
        });
    EventLog events;
    DialogThread ui(kMain);
    ASSERT_TRUE(ui.Ok());
    ASSERT_TRUE(pg::ui::Click(ControlOf(ui.View(), kOther)));
    auto box = WaitForKind(WindowKind::MessageBox);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->caption, "Warning");
    EXPECT_EQ(box->boxText, "Target folder could not be found - Create?");
    EXPECT_EQ(box->boxType, UINT{MB_YESNO});
    EXPECT_EQ(box->owner, ui.Hwnd());
    EXPECT_TRUE(box->active);
    EXPECT_FALSE(IsWindowEnabled(ui.Hwnd()));
    EXPECT_FALSE(pg::ui::Click(ControlOf(ui.View(), kOk)));  // the page takes no input
    EXPECT_FALSE(pg::ui::AnswerBox(box->hwnd, IDOK));        // not a button of this box
    Recorder::Get().Reset();
    ASSERT_TRUE(pg::ui::AnswerBox(box->hwnd, IDNO));
    ASSERT_TRUE(WaitUntil([&] { return answer.load() == IDNO; }));
    ASSERT_TRUE(WaitSettled(ui.ThreadId()));
    EXPECT_TRUE(IsWindowEnabled(ui.Hwnd()));
    auto active = pg::ui::ActiveWindow();
    ASSERT_TRUE(active);
    EXPECT_EQ(active->hwnd, ui.Hwnd());
    auto activations = Recorder::Get().Messages(WM_ACTIVATE);
    ASSERT_EQ(activations.size(), 1u);
    EXPECT_EQ(LOWORD(activations[0].wParam), WA_ACTIVE);
    EXPECT_EQ(
        events.Lines("box"),
        std::vector<std::string>{"box\tWarning\tTarget folder could not be found - Create?\tNo"});
}

// Keys on a box: Enter presses its first button; Esc closes only a box with OK.
TEST(UiMessageBox, KeysOnABox) {
    struct Case {
        UINT type;
        pg::ui::Key key;
        int expected;  // 0: the key does nothing
    };
    const Case cases[] = {{MB_OK, pg::ui::Key::Enter, IDOK},
                          {MB_OK, pg::ui::Key::Escape, IDOK},
                          {MB_YESNO, pg::ui::Key::Enter, IDYES},
                          {MB_YESNO, pg::ui::Key::Escape, 0},
                          {MB_YESNO, pg::ui::Key::AltF4, 0}};
    for (const Case& c : cases) {
        std::atomic<int> result{-1};
        std::thread t([&] { result = MessageBoxA(nullptr, "text", "Error", c.type); });
        auto box = WaitForKind(WindowKind::MessageBox);
        ASSERT_TRUE(box);
        DWORD thread = pg::ui::WindowThread(box->hwnd);
        ASSERT_TRUE(pg::ui::PressKey(box->hwnd, c.key));
        if (c.expected == 0) {
            ASSERT_TRUE(WaitSettled(thread));
            EXPECT_TRUE(IsWindow(box->hwnd));
            ASSERT_TRUE(pg::ui::AnswerBox(box->hwnd, IDNO));
            t.join();
            EXPECT_EQ(result, IDNO);
        } else {
            t.join();
            EXPECT_EQ(result, c.expected);
        }
    }
}

// Whether a thread has handled its input is asked by its id. A window that is gone has no
// thread (0), and no thread is not a settled one: a box that took its answer is gone as soon
// as its thread has handled it, while that thread still runs the program (here held back in
// the page's procedure after the box). Before, ThreadSettled(0) answered true.
std::promise<void>* g_release = nullptr;
INT_PTR CALLBACK AskThenWork(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message != WM_COMMAND || LOWORD(wParam) != kOk) return FALSE;
    MessageBoxA(dialog, "Go on?", "Question", MB_OK);
    g_release->get_future().wait();  // the program's work after the answer
    EndDialog(dialog, 1);
    return TRUE;
}

TEST(UiThreads, AThreadLookedUpByAWindowThatIsGoneIsNotSettled) {
    std::promise<void> release;
    g_release = &release;
    std::atomic<DWORD> threadId{0};
    std::thread ui([&] {
        threadId = GetCurrentThreadId();
        DialogBoxParamA(TestInstance(), MAKEINTRESOURCEA(kMain), nullptr, AskThenWork, 0);
    });
    auto page = WaitForDialog(kMain);
    ASSERT_TRUE(page);
    ASSERT_TRUE(pg::ui::Click(ControlOf(*page, kOk)));
    auto box = WaitForKind(WindowKind::MessageBox);
    ASSERT_TRUE(box);
    EXPECT_EQ(pg::ui::WindowThread(box->hwnd), threadId.load());
    ASSERT_TRUE(pg::ui::AnswerBox(box->hwnd, IDOK));
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box->hwnd); }));
    EXPECT_EQ(pg::ui::WindowThread(box->hwnd), 0u);
    EXPECT_FALSE(pg::ui::ThreadSettled(pg::ui::WindowThread(box->hwnd)));
    EXPECT_FALSE(pg::ui::ThreadSettled(threadId.load()));  // held in the procedure
    release.set_value();
    EXPECT_TRUE(WaitSettled(threadId.load()));  // left its loops, nothing waits
    ui.join();
    g_release = nullptr;
}

// WM_ACTIVATE goes out exactly when the active window changes.
TEST(UiActivation, ActivationAndDeactivationAreReportedOnce) {
    Recorder::Get().Reset();
    DialogThread a(kMain);
    ASSERT_TRUE(a.Ok());
    DialogThread b(kThird);
    ASSERT_TRUE(b.Ok());
    auto activations = [&](HWND hwnd) {
        std::vector<WORD> states;
        for (auto& r : Recorder::Get().Messages(WM_ACTIVATE))
            if (r.hwnd == hwnd) states.push_back(LOWORD(r.wParam));
        return states;
    };
    ASSERT_TRUE(WaitSettled(a.ThreadId()));
    EXPECT_EQ(activations(a.Hwnd()), (std::vector<WORD>{WA_ACTIVE, WA_INACTIVE}));
    EXPECT_EQ(activations(b.Hwnd()), (std::vector<WORD>{WA_ACTIVE}));

    Recorder::Get().Reset();
    ASSERT_TRUE(pg::ui::Activate(a.Hwnd()));
    ASSERT_TRUE(pg::ui::Activate(a.Hwnd()));  // already active: nothing is sent
    ASSERT_TRUE(WaitSettled(a.ThreadId()));
    ASSERT_TRUE(WaitSettled(b.ThreadId()));
    EXPECT_EQ(activations(a.Hwnd()), std::vector<WORD>{WA_ACTIVE});
    EXPECT_EQ(activations(b.Hwnd()), std::vector<WORD>{WA_INACTIVE});
    auto active = pg::ui::ActiveWindow();
    ASSERT_TRUE(active);
    EXPECT_EQ(active->hwnd, a.Hwnd());

    // Hiding the active window moves activation to the one left.
    Recorder::Get().Reset();
    ShowWindow(b.Hwnd(), SW_SHOW);  // already shown: no change
    ShowWindow(a.Hwnd(), SW_HIDE);
    ASSERT_TRUE(WaitSettled(a.ThreadId()));
    ASSERT_TRUE(WaitSettled(b.ThreadId()));
    EXPECT_EQ(activations(a.Hwnd()), std::vector<WORD>{WA_INACTIVE});
    EXPECT_EQ(activations(b.Hwnd()), std::vector<WORD>{WA_ACTIVE});
}

TEST(UiWindow, PlacementScreenAndZOrder) {
    Recorder::Get().Reset();
    DialogThread a(kMain);
    ASSERT_TRUE(a.Ok());
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
    ASSERT_TRUE(SetWindowPos(a.Hwnd(), HWND_TOPMOST, 362, 202, 1, 1, SWP_NOSIZE));
    RECT r{};
    ASSERT_TRUE(GetWindowRect(a.Hwnd(), &r));
    EXPECT_EQ(r.left, 362);
    EXPECT_EQ(r.top, 202);
    // The size stays as the template made it: client plus a 3-pixel frame and the 19-pixel
    // caption.
    EXPECT_EQ(r.right - r.left, 300 + 6);
    EXPECT_EQ(r.bottom - r.top, 163 + 6 + 19);
    DialogThread b(kThird);
    ASSERT_TRUE(b.Ok());
    auto windows = pg::ui::Snapshot();
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows.back().hwnd, a.Hwnd());  // topmost stays above the newer window
    EXPECT_TRUE(windows.back().topmost);
    pg::ui::SetScreenSize(800, 600);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
    pg::ui::SetScreenSize(1024, 768);
}

TEST(UiFolderBrowser, AnswersWithAPathOrACancel) {
    struct Case {
        std::optional<std::string> answer;
        bool item;
        bool pathOk;
    };
    const Case cases[] = {{std::string("C:\\Program Files\\Pelm"), true, true},
                          {std::nullopt, false, false},
                          {std::string("C:\\") + std::string(300, 'a'), true, false}};
    for (const Case& c : cases) {
        Recorder::Get().Reset();
        DialogThread page(kMain);
        ASSERT_TRUE(page.Ok());
        char buffer[300] = "C:\\Program Files\\";
        char path[MAX_PATH] = "";
        std::atomic<bool> done{false};
        bool gotItem = false;
        BOOL pathOk = FALSE;
        std::thread t([&] {
            IMalloc* malloc = nullptr;
            ASSERT_EQ(SHGetMalloc(&malloc), S_OK);
            BROWSEINFOA info{page.Hwnd(),          nullptr, buffer, "Select a folder",
                             BIF_RETURNONLYFSDIRS, nullptr, 0,      0};
            LPITEMIDLIST item = SHBrowseForFolderA(&info);
            gotItem = item != nullptr;
            if (item) {
                pathOk = SHGetPathFromIDListA(item, path);
                malloc->Free(item);
            }
            done = true;
        });
        auto browser = WaitForKind(WindowKind::FolderBrowser);
        ASSERT_TRUE(browser);
        EXPECT_EQ(browser->browseTitle, "Select a folder");
        EXPECT_EQ(browser->browseInitial, "C:\\Program Files\\");
        EXPECT_EQ(browser->owner, page.Hwnd());
        EXPECT_FALSE(IsWindowEnabled(page.Hwnd()));
        ASSERT_TRUE(pg::ui::AnswerBrowse(browser->hwnd, c.answer));
        t.join();
        EXPECT_EQ(gotItem, c.item);
        EXPECT_EQ(pathOk != FALSE, c.pathOk);
        if (c.pathOk) {
            EXPECT_EQ(std::string(path), *c.answer);
            EXPECT_STREQ(buffer, "Pelm");  // the display name
        }
        EXPECT_EQ(pg::ui::LiveShellAllocations(), 0);
        EXPECT_TRUE(IsWindowEnabled(page.Hwnd()));
    }
}

TEST(UiThreads, CreateThreadRunsTracksAndJoins) {
    static std::atomic<DWORD> g_seenId{0};
    static std::atomic<int> g_ran{0};
    auto proc = [](LPVOID parameter) WINAPI -> DWORD {
        g_seenId = GetCurrentThreadId();
        g_ran += *static_cast<int*>(parameter);
        return 1;
    };
    int three = 3;
    DWORD id = 0;
    HANDLE handle = CreateThread(nullptr, 0, proc, &three, 0, &id);
    ASSERT_NE(handle, nullptr);
    pg::ui::JoinCreatedThreads();
    EXPECT_EQ(g_ran, 3);
    EXPECT_EQ(g_seenId, id);
    EXPECT_NE(id, GetCurrentThreadId());
    EXPECT_TRUE(CloseHandle(handle));
    EXPECT_FALSE(CloseHandle(handle));
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
}

// The window generation leaves out a control's text and paint, which a worker changes on
// every record, and counts everything a step that looks at windows and threads must see.
TEST(UiGeneration, TextAndPaintLeaveTheWindowGenerationAlone) {
    DialogThread ui(kMain);
    ASSERT_TRUE(ui.Ok());
    HWND label = ControlOf(ui.View(), kLabel);
    HWND frame = ControlOf(ui.View(), kFrame);
    HWND other = ControlOf(ui.View(), kOther);

    const std::uint64_t all = pg::ui::Generation();
    const std::uint64_t windows = pg::ui::WindowGeneration();
    ASSERT_TRUE(SetWindowTextA(label, "a line"));
    HDC dc = GetDC(frame);
    ASSERT_NE(dc, nullptr);
    EXPECT_TRUE(Rectangle(dc, 0, 0, 4, 4));
    EXPECT_EQ(ReleaseDC(frame, dc), 1);
    EXPECT_GT(pg::ui::Generation(), all);
    EXPECT_EQ(pg::ui::WindowGeneration(), windows);
    // Nothing about the windows changed: the wait runs out, however often the texts change.
    EXPECT_EQ(pg::ui::WaitForWindowChange(windows, std::chrono::milliseconds(1)), windows);

    // A control disabled from another thread wakes a window waiter.
    std::thread changer([&] {
        for (int i = 0; i < 50; ++i) SetWindowTextA(label, std::to_string(i).c_str());
        EnableWindow(other, FALSE);
    });
    // Woken, not run out: the wait is bounded so that a missed wake-up fails the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::uint64_t seen = windows;
    while (IsWindowEnabled(other) && std::chrono::steady_clock::now() < deadline) {
        seen = pg::ui::WaitForWindowChange(seen, std::chrono::seconds(20));
    }
    changer.join();
    EXPECT_LT(std::chrono::steady_clock::now(), deadline);
    EXPECT_GT(pg::ui::WindowGeneration(), windows);
    EXPECT_FALSE(IsWindowEnabled(other));
    EXPECT_EQ(pg::ui::TextHistory(label).back(), "49");
}

// Device contexts record; releasing commits; what was created must be deleted.
TEST(UiGdi, RecordingCommittingAndCounting) {
    Recorder::Get().Reset();
    DialogThread ui(kMain);
    ASSERT_TRUE(ui.Ok());
    HWND frame = ControlOf(ui.View(), kFrame);
    HWND label = ControlOf(ui.View(), kLabel);
    const int dcs = pg::counters::LiveDCs();
    const int objects = pg::counters::LiveGdiObjects();

    HDC dc = GetDC(frame);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(pg::counters::LiveDCs(), dcs + 1);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    EXPECT_EQ(pg::counters::LiveGdiObjects(), objects + 1);
    GetStockObject(NULL_PEN);  // stock objects are not counted
    EXPECT_EQ(pg::counters::LiveGdiObjects(), objects + 1);
    HGDIOBJ oldBrush = SelectObject(dc, red);
    ASSERT_NE(oldBrush, nullptr);
    EXPECT_TRUE(Rectangle(dc, 1, 2, 3, 4));  // the default pen is black: an outline too
    EXPECT_FALSE(DeleteObject(red));         // still selected
    SelectObject(dc, oldBrush);
    EXPECT_TRUE(DeleteObject(red));
    EXPECT_FALSE(DeleteObject(red));  // gone
    EXPECT_TRUE(DeleteObject(GetStockObject(NULL_BRUSH)));
    EXPECT_EQ(pg::counters::LiveGdiObjects(), objects);

    EXPECT_EQ(ReleaseDC(label, dc), 0);  // not this window's context: it stays
    EXPECT_EQ(pg::counters::LiveDCs(), dcs + 1);
    EXPECT_EQ(ReleaseDC(frame, dc), 1);
    EXPECT_EQ(ReleaseDC(frame, dc), 0);
    EXPECT_EQ(pg::counters::LiveDCs(), dcs);
    EXPECT_FALSE(Rectangle(dc, 0, 0, 1, 1));  // a released context is refused
    EXPECT_EQ(SelectObject(dc, GetStockObject(NULL_PEN)), nullptr);

    auto find = [&](HWND control) {
        for (auto& w : pg::ui::Snapshot())
            for (auto& c : w.controls)
                if (c.hwnd == control) return c;
        return pg::ui::ControlView{};
    };
    auto painted = find(frame);
    ASSERT_EQ(painted.paint.size(), 1u);
    EXPECT_EQ(painted.paint[0].fill, RGB(255, 0, 0));
    EXPECT_EQ(painted.paint[0].outline, RGB(0, 0, 0));
    EXPECT_TRUE(find(label).paint.empty());

    // BeginPaint / EndPaint paint the window itself.
    PAINTSTRUCT ps;
    HDC own = BeginPaint(ui.Hwnd(), &ps);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(ps.rcPaint.right, 300);
    EXPECT_TRUE(TextOutA(own, 5, 6, "hi", 2));
    EXPECT_TRUE(EndPaint(ui.Hwnd(), &ps));
    EXPECT_EQ(pg::counters::LiveDCs(), dcs);
    for (auto& w : pg::ui::Snapshot()) {
        if (w.hwnd != ui.Hwnd()) continue;
        ASSERT_EQ(w.paint.size(), 1u);
        EXPECT_EQ(w.paint[0].text, "hi");
        EXPECT_GT(w.paintSerial, painted.paintSerial);
    }
}

}  // namespace
