// Modal dialogs of the model: creation from a template, geometry, keys, ending, nesting,
// and the refusal of stale handles.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/ui/host.h"
#include "platform/win32.h"
#include "tests/ui/test_dialogs.h"
#include "tests/ui/ui_wait.h"

namespace {

using namespace pg::test;
using pg::ui::WindowKind;

// Adding d before dividing by 2d rounds halves up in whole numbers: for 155 * 6 / 4 it is (1860 +
// 4) / 8 = 233, where plain division would give 232.
int MulDivRound(int v, int n, int d) {
    return (v * n * 2 + d) / (2 * d);
}  // positive values

TEST(UiDialog, BuildsTheTemplateWithPixelGeometry) {
    Recorder::Get().Reset();
    // DialogBoxParamA blocks until the dialog ends, so it gets its own thread and the test drives
    // it from outside. The start value -5 is neither the 7 expected below nor the -1 of a failed
    // creation.
    std::atomic<INT_PTR> result{-5};
    std::thread ui([&] {
        result =
            DialogBoxParamA(TestInstance(), MAKEINTRESOURCEA(kMain), nullptr, Recorder::Proc, 0x55);
    });
    auto main = WaitForDialog(kMain);
    ASSERT_TRUE(main);
    EXPECT_EQ(main->caption, "Main");
    EXPECT_TRUE(main->active);
    EXPECT_EQ(main->clientWidth, 300);   // 200 * 6 / 4
    EXPECT_EQ(main->clientHeight, 163);  // 100 * 13 / 8 = 162.5, rounded as MulDiv rounds
    ASSERT_EQ(main->controls.size(), 6u);
    const int ids[] = {kOk, kOther, kEdit, kLabel, kFrame, IDC_STATIC_ITEM};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(main->controls[i].id, ids[i]) << i;
    const auto& frame = main->controls[4];
    EXPECT_EQ(frame.rect.left, 15);
    EXPECT_EQ(frame.rect.top, 73);          // 45 * 13 / 8 = 73.125
    EXPECT_EQ(frame.rect.right, 15 + 233);  // 155 * 6 / 4 = 232.5
    EXPECT_EQ(frame.rect.bottom, 73 + 37);  // 23 * 13 / 8 = 37.375
    EXPECT_EQ(frame.rect.right - frame.rect.left, MulDivRound(155, 6, 4));
    // The sunken edge takes a pixel each side of the client area.
    EXPECT_EQ(frame.client.left, 1);
    // This rectangle is relative to the control's own window: 233 wide with a pixel off each side
    // runs from 1 to 232. GetClientRect below starts at 0 instead, so the same area ends at 233 -
    // 2 = 231 and 37 - 2 = 35.
    EXPECT_EQ(frame.client.right, 232);
    RECT client{};
    ASSERT_TRUE(GetClientRect(frame.hwnd, &client));
    EXPECT_EQ(client.right, 231);
    EXPECT_EQ(client.bottom, 35);
    EXPECT_TRUE(main->controls[0].isDefault);
    EXPECT_FALSE(main->controls[1].isDefault);
    EXPECT_EQ(main->controls[3].text, "Label");
    ASSERT_NE(main->controls[5].icon, nullptr);
    EXPECT_EQ(main->controls[5].icon->id, 77);

    auto all = Recorder::Get().All();
    ASSERT_FALSE(all.empty());
    // WM_INITDIALOG has to come before anything else the procedure receives, and its lParam is the
    // last argument of DialogBoxParamA.
    EXPECT_EQ(all.front().message, UINT{WM_INITDIALOG});
    EXPECT_EQ(all.front().lParam, 0x55);

    // Ended from another thread: the wait on the dialog's thread returns the value.
    HWND hwnd = main->hwnd;
    // Taken from the view while the dialog lives. GetDlgItem could not supply it later, since it
    // refuses the ended dialog.
    HWND edit = ControlOf(*main, kEdit);
    EXPECT_TRUE(EndDialog(hwnd, 7));
    ui.join();
    EXPECT_EQ(result, 7);
    EXPECT_EQ(Recorder::Get().Messages(WM_DESTROY).size(), 1u);

    // The handles are stale now and refused everywhere.
    char text[8] = "x";
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(IsWindow(edit));
    // The buffer starts as "x", so the empty string checked next shows that the refused call still
    // writes a terminator.
    EXPECT_EQ(GetWindowTextA(edit, text, 8), 0);
    EXPECT_STREQ(text, "");
    EXPECT_FALSE(SetWindowTextA(edit, "y"));
    EXPECT_EQ(GetDlgItem(hwnd, kEdit), nullptr);
    EXPECT_FALSE(EndDialog(hwnd, 1));
    EXPECT_EQ(SendMessageA(hwnd, WM_USER, 0, 0), 0);
    EXPECT_FALSE(pg::ui::Click(ControlOf(*main, kOk)));
    EXPECT_FALSE(GetClientRect(hwnd, &client));
    EXPECT_EQ(GetDC(edit), nullptr);
}

TEST(UiDialog, RefusesForeignAndMadeUpHandles) {
    // A small number, an arbitrary one, all bits set, the broadcast value and an instance handle.
    // HWND_BROADCAST is an address for sending messages, not a window, so the window calls must
    // turn it down as well.
    const HWND made_up[] = {reinterpret_cast<HWND>(1), reinterpret_cast<HWND>(0x12345),
                            reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)), HWND_BROADCAST,
                            reinterpret_cast<HWND>(TestInstance())};
    for (HWND h : made_up) {
        char text[4];
        RECT r;
        EXPECT_FALSE(IsWindow(h));
        EXPECT_EQ(GetWindowTextA(h, text, 4), 0);
        EXPECT_FALSE(ShowWindow(h, SW_HIDE));
        EXPECT_FALSE(GetClientRect(h, &r));
        EXPECT_FALSE(SetWindowPos(h, HWND_TOP, 0, 0, 1, 1, SWP_NOSIZE));
        EXPECT_FALSE(pg::ui::Click(h));
        EXPECT_FALSE(pg::ui::Activate(h));
        EXPECT_TRUE(pg::ui::TextHistory(h).empty());
    }
}

TEST(UiDialog, MissingTemplateOrBadOwnerGivesMinusOne) {
    // In turn: an id the table lacks, no instance, and an owner that is not a window. No dialog
    // opens, so the calls return at once and need no thread. -1 stays distinct from 0, which a
    // dialog ended by a quit message returns.
    EXPECT_EQ(DialogBoxParamA(TestInstance(), MAKEINTRESOURCEA(99), nullptr, Recorder::Proc, 0),
              -1);
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(kMain), nullptr, Recorder::Proc, 0), -1);
    EXPECT_EQ(DialogBoxParamA(TestInstance(), MAKEINTRESOURCEA(kMain),
                              reinterpret_cast<HWND>(0x777), Recorder::Proc, 0),
              -1);
}

// Keys and the close box become the commands a dialog would get.
TEST(UiDialog, KeysAndCloseBox) {
    Recorder::Get().Reset();
    std::thread ui([] {
        DialogBoxParamA(TestInstance(), MAKEINTRESOURCEA(kMain), nullptr, Recorder::Proc, 0);
    });
    auto main = WaitForDialog(kMain);
    ASSERT_TRUE(main);
    // Looked up once while the window exists; the helper below waits on the thread by this id.
    DWORD thread = pg::ui::WindowThread(main->hwnd);
    // Clears the record, injects one input, waits until the dialog's thread has handled it, and
    // returns the commands and closes in order of arrival. Without the wait the record could be
    // read too early. Reset also leaves no handler, so every message goes unhandled and the dialog
    // stays open from one check to the next.
    auto commandsAfter = [&](auto inject) {
        Recorder::Get().Reset();
        EXPECT_TRUE(inject());
        EXPECT_TRUE(WaitSettled(thread));
        std::vector<std::string> seen;
        for (auto& r : Recorder::Get().All()) {
            if (r.message == WM_COMMAND)
                seen.push_back("command " + std::to_string(LOWORD(r.wParam)));
            if (r.message == WM_CLOSE) seen.push_back("close");
        }
        return seen;
    };
    using V = std::vector<std::string>;
    // 10 is kOk, the button marked BS_DEFPUSHBUTTON in the template.
    EXPECT_EQ(commandsAfter([&] { return pg::ui::PressKey(main->hwnd, pg::ui::Key::Enter); }),
              V{"command 10"});
    // From a control too: the key goes to its dialog.
    EXPECT_EQ(commandsAfter(
                  [&] { return pg::ui::PressKey(ControlOf(*main, kEdit), pg::ui::Key::Enter); }),
              V{"command 10"});
    // 2 is IDCANCEL. No control of the template has that id; the command is sent all the same.
    EXPECT_EQ(commandsAfter([&] { return pg::ui::PressKey(main->hwnd, pg::ui::Key::Escape); }),
              V{"command 2"});
    // WM_CLOSE left unhandled becomes the Cancel command.
    EXPECT_EQ(commandsAfter([&] { return pg::ui::PressKey(main->hwnd, pg::ui::Key::AltF4); }),
              (V{"close", "command 2"}));
    EXPECT_EQ(commandsAfter([&] { return pg::ui::CloseBox(main->hwnd); }),
              (V{"close", "command 2"}));
    EXPECT_EQ(commandsAfter([&] { return pg::ui::Click(ControlOf(*main, kOther)); }),
              V{"command 11"});
    // A static text is not a button.
    EXPECT_FALSE(pg::ui::Click(ControlOf(*main, kLabel)));

    // A disabled control or window takes no input.
    EnableWindow(ControlOf(*main, kOther), FALSE);
    EXPECT_FALSE(pg::ui::Click(ControlOf(*main, kOther)));
    EnableWindow(ControlOf(*main, kOther), TRUE);
    // The OK button itself is still enabled here; its disabled dialog is what makes the click
    // fail.
    EnableWindow(main->hwnd, FALSE);
    EXPECT_FALSE(pg::ui::Click(ControlOf(*main, kOk)));
    EXPECT_FALSE(pg::ui::PressKey(main->hwnd, pg::ui::Key::Enter));
    EnableWindow(main->hwnd, TRUE);
    // Nothing above ended the dialog, because an unhandled Cancel command does not close it.
    // Without this call the join would wait forever.
    EndDialog(main->hwnd, 0);
    ui.join();
}

TEST(UiDialog, NoCaptionMeansNoCloseBoxAndEnterSendsIdOk) {
    Recorder::Get().Reset();
    std::thread ui([] {
        DialogBoxParamA(TestInstance(), MAKEINTRESOURCEA(kPlain), nullptr, Recorder::Proc, 0);
    });
    auto plain = WaitForDialog(kPlain);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->x, 6);   // 4 * 6 / 4 on the screen: no owner
    EXPECT_EQ(plain->y, 13);  // 8 * 13 / 8
    // The template of dialog 2 has neither WS_CAPTION nor WS_SYSMENU.
    EXPECT_FALSE(pg::ui::CloseBox(plain->hwnd));
    DWORD thread = pg::ui::WindowThread(plain->hwnd);
    // Drops what arrived while the dialog opened, so the count of one command below covers the key
    // press alone.
    Recorder::Get().Reset();
    ASSERT_TRUE(pg::ui::PressKey(plain->hwnd, pg::ui::Key::Enter));
    ASSERT_TRUE(WaitSettled(thread));
    auto commands = Recorder::Get().Messages(WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    // The dialog's one button is kClose, 20, and is not a default button, so Enter falls back to
    // IDOK although no control carries that id.
    EXPECT_EQ(LOWORD(commands[0].wParam), IDOK);
    EndDialog(plain->hwnd, 0);
    ui.join();
}

// One quit message ends every nested modal wait, innermost first, and reaches the final
// message loop.
TEST(UiDialog, NestedWaitsUnwindInnermostFirstOnOneQuit) {
    std::mutex mutex;
    std::vector<std::string> returns;
    auto note = [&](const std::string& s) {
        std::lock_guard guard(mutex);
        returns.push_back(s);
    };
    // Each dialog is opened from inside the handler of the one before, so the three modal waits
    // are stacked on a single thread. The one quit message has to end them from the top of that
    // stack down.
    Recorder::Get().Reset(
        [&](HWND dialog, UINT message, WPARAM wParam, LPARAM) CALLBACK -> INT_PTR {
            if (message != WM_COMMAND) return 0;
            char caption[16];
            // Main and Third share their control ids, so a click on kOther is told apart by the
            // caption of the dialog that received it.
            GetWindowTextA(dialog, caption, 16);
            std::string name = caption;
            if (LOWORD(wParam) == kOther && name == "Main") {
                // Opened without an owner, so Main stays enabled. The dialog opened from Third
                // below names Third as its owner, and that one is disabled.
                INT_PTR r = DialogBoxParamA(TestInstance(), MAKEINTRESOURCEA(kThird), nullptr,
                                            Recorder::Proc, 0);
                note("third " + std::to_string(r));
            } else if (LOWORD(wParam) == kOther && name == "Third") {
                INT_PTR r = DialogBoxParamA(TestInstance(), MAKEINTRESOURCEA(kPlain), dialog,
                                            Recorder::Proc, 0);
                note("plain " + std::to_string(r));
            } else if (LOWORD(wParam) == kClose) {
                // No handler calls EndDialog here; the quit message alone has to end the three
                // dialogs, each with the result 0.
                PostQuitMessage(5);
            }
            return 1;
        });
    // Listening starts before the dialog thread does, or the first "open" event could be missed.
    EventLog events;
    MSG quit{};
    // Starts as TRUE, so the FALSE expected below can come only from GetMessageA finding the quit
    // message.
    BOOL got = TRUE;
    std::thread ui([&] {
        INT_PTR r =
            DialogBoxParamA(TestInstance(), MAKEINTRESOURCEA(kMain), nullptr, Recorder::Proc, 0);
        note("main " + std::to_string(r));
        // Runs after all three dialogs have returned. That it still finds the quit message shows
        // that none of their waits used it up.
        got = GetMessageA(&quit, nullptr, 0, 0);
    });
    auto main = WaitForDialog(kMain);
    ASSERT_TRUE(main);
    // Click returns while the handler is still inside the nested dialog, so the test goes on by
    // waiting for the next dialog to appear.
    ASSERT_TRUE(pg::ui::Click(ControlOf(*main, kOther)));
    auto third = WaitForDialog(kThird);
    ASSERT_TRUE(third);
    ASSERT_TRUE(pg::ui::Click(ControlOf(*third, kOther)));
    auto plain = WaitForDialog(kPlain);
    ASSERT_TRUE(plain);
    // The owner is disabled while its modal child is up; the others are not owners.
    EXPECT_TRUE(WaitUntil([&] { return !IsWindowEnabled(third->hwnd); }));
    EXPECT_TRUE(IsWindowEnabled(main->hwnd));
    EXPECT_FALSE(pg::ui::Click(ControlOf(*third, kOk)));
    ASSERT_TRUE(pg::ui::Click(ControlOf(*plain, kClose)));
    ui.join();
    // A line is noted when the inner DialogBoxParamA returns, so this order is the order of
    // unwinding. Reading the list without the mutex is fine here because the thread has been
    // joined.
    EXPECT_EQ(returns, (std::vector<std::string>{"plain 0", "third 0", "main 0"}));
    EXPECT_EQ(got, FALSE);
    EXPECT_EQ(quit.message, UINT{WM_QUIT});
    EXPECT_EQ(quit.wParam, 5u);
    // The fields are the template id and the result: 2, 3, 1 is innermost first. In the "open"
    // lines below, the last one ends in a tab because dialog 2 has an empty caption.
    EXPECT_EQ(events.Lines("end"),
              (std::vector<std::string>{"end\t2\t0", "end\t3\t0", "end\t1\t0"}));
    EXPECT_EQ(events.Lines("open"),
              (std::vector<std::string>{"open\t1\tMain", "open\t3\tThird", "open\t2\t"}));
}

// A pending quit ends a dialog as soon as its wait begins, after WM_INITDIALOG.
TEST(UiDialog, PendingQuitEndsTheNextDialogAtOnce) {
    Recorder::Get().Reset();
    // 9 is a value the call should not leave behind: a dialog ended by a quit returns 0.
    INT_PTR result = 9;
    MSG msg{};
    std::thread ui([&] {
        // A quit message belongs to the thread that posts it, so it has to be posted here and not
        // from the test's thread.
        PostQuitMessage(0);
        result =
            DialogBoxParamA(TestInstance(), MAKEINTRESOURCEA(kMain), nullptr, Recorder::Proc, 0);
        GetMessageA(&msg, nullptr, 0, 0);
    });
    ui.join();
    EXPECT_EQ(result, 0);
    // The dialog ended because of the quit but left it in place for this message loop.
    EXPECT_EQ(msg.message, UINT{WM_QUIT});
    EXPECT_EQ(Recorder::Get().Messages(WM_INITDIALOG).size(), 1u);
}

// EndDialog inside a handler: the wait returns once that handler has returned.
TEST(UiDialog, EndDialogInsideAHandlerReturnsAfterTheHandler) {
    std::atomic<bool> handlerDone{false};
    std::atomic<bool> sawEndedBeforeReturn{false};
    Recorder::Get().Reset(
        [&](HWND dialog, UINT message, WPARAM wParam, LPARAM) CALLBACK -> INT_PTR {
            if (message == WM_COMMAND && LOWORD(wParam) == kOk) {
                // Called on the dialog's own thread, inside its procedure. It sets the result and
                // hides the dialog, but the modal wait cannot return before this handler does.
                EndDialog(dialog, 3);
                // The dialog disappears at once but is still there until the handler returns.
                sawEndedBeforeReturn = IsWindow(dialog) && !IsWindowVisible(dialog);
                // Set as the last step before returning, so a wait that returned early would find
                // it still false.
                handlerDone = true;
                return 1;
            }
            return 0;
        });
    // These two need no atomics: the dialog thread writes them, and the test reads them after the
    // join.
    INT_PTR result = 0;
    bool doneWhenReturned = false;
    std::thread ui([&] {
        result =
            DialogBoxParamA(TestInstance(), MAKEINTRESOURCEA(kMain), nullptr, Recorder::Proc, 0);
        // Read on the dialog's thread right after the modal call returns; reading it after the
        // join would prove nothing about the order.
        doneWhenReturned = handlerDone;
    });
    auto main = WaitForDialog(kMain);
    ASSERT_TRUE(main);
    ASSERT_TRUE(pg::ui::Click(ControlOf(*main, kOk)));
    ui.join();
    EXPECT_EQ(result, 3);
    EXPECT_TRUE(doneWhenReturned);
    EXPECT_TRUE(sawEndedBeforeReturn);
}

}  // namespace
