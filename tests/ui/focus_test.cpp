// The keyboard focus and the default push button of the model's dialogs, walked step by
// step through the same dialogs and keys as under the reference dialog manager, with the
// focus, the buttons drawn as the default and DM_GETDEFID that it showed after each step.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/host.h"
#include "platform/win32.h"
#include "tests/ui/test_dialogs.h"
#include "tests/ui/ui_wait.h"

namespace {

using namespace pg::test;
using K = pg::ui::Key;

constexpr int kRetry = 1, kIgnore = 2, kQuit = 3, kField = 10, kQuitInstall = 1001;
constexpr int kTwoDefaults = 40, kNoDefault = 41;
constexpr DWORD kPush = BS_PUSHBUTTON | WS_TABSTOP, kDefPush = BS_DEFPUSHBUTTON | WS_TABSTOP;

// Two default buttons, an edit field between them in tab order, and a label.
const DLGITEMDEF kTwoDefaultsItems[] = {
    {kRetry, DLGCLASS_BUTTON, kDefPush, "&Retry", 164, 117, 50, 14, 0},
    {kIgnore, DLGCLASS_BUTTON, kPush, "&Ignore", 88, 117, 50, 14, 0},
    {kField, DLGCLASS_EDIT, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, "C:\\x", 7, 7, 100, 13, 0},
    {kQuit, DLGCLASS_BUTTON, kDefPush, "&Quit", 7, 117, 50, 14, 0},
    {IDC_STATIC_ITEM, DLGCLASS_STATIC, SS_LEFT, "Label", 7, 30, 100, 10, 0},
};
// One plain push button and texts: the progress page's kind of template.
const DLGITEMDEF kNoDefaultItems[] = {
    {kQuitInstall, DLGCLASS_BUTTON, kPush, "&Quit Install", 89, 137, 50, 14, 0},
    {IDC_STATIC_ITEM, DLGCLASS_STATIC, SS_LEFT, "The program", 58, 12, 116, 9, 0},
    {1010, DLGCLASS_STATIC, SS_LEFTNOWORDWRAP, "x", 42, 40, 150, 10, 0},
};
const DLGTEMPLATEDEF kDialogs[] = {
    {kTwoDefaults, WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME, 0, "Two", "MS Sans Serif", 8,
     0, 0, 221, 138, kTwoDefaultsItems, 5},
    {kNoDefault, WS_POPUP | WS_VISIBLE | DS_MODALFRAME, 0, "", "MS Sans Serif", 8, 0, 0, 231, 158,
     kNoDefaultItems, 3},
};
const RESOURCE_TABLE kResources = {kDialogs, 2, nullptr, 0};

INT_PTR CALLBACK InitTrue(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG ? TRUE : (message == WM_COMMAND ? TRUE : FALSE);
}

// A dialog on a thread of its own; its procedure records what it gets and ends on nothing.
class FocusDialog {
  public:
    explicit FocusDialog(int templateId) {
        Recorder::Get().Reset(InitTrue);
        thread_ = std::thread([this, templateId] {
            threadId_ = GetCurrentThreadId();
            DialogBoxParamA(InstanceOfResources(&kResources),
                            MAKEINTRESOURCEA(static_cast<WORD>(templateId)), nullptr,
                            Recorder::Proc, 0);
        });
        view_ = WaitForDialog(templateId);
    }
    ~FocusDialog() {
        if (view_) EndDialog(view_->hwnd, 0);
        thread_.join();
    }
    bool Ok() const { return view_.has_value(); }
    HWND Hwnd() const { return view_->hwnd; }
    HWND Item(int id) const { return ControlOf(*view_, id); }
    bool Settle() const { return WaitSettled(threadId_); }

  private:
    std::thread thread_;
    std::atomic<DWORD> threadId_{0};
    std::optional<pg::ui::WindowView> view_;
};

struct Step {
    const char* what;
    std::function<bool(FocusDialog&)> act;
    int focus;                     // control id with the focus after the step
    std::set<int> drawnDefault;    // buttons drawn as the default
    int defId;                     // DM_GETDEFID's id
    std::vector<WPARAM> commands;  // WM_COMMAND wParams the step gave the procedure
};

std::function<bool(FocusDialog&)> Key(K key) {
    return [key](FocusDialog& d) { return pg::ui::PressKey(d.Hwnd(), key); };
}
std::function<bool(FocusDialog&)> Letter(char c, bool alt = false) {
    return [c, alt](FocusDialog& d) { return pg::ui::PressLetter(d.Hwnd(), c, alt); };
}
std::function<bool(FocusDialog&)> NextDlgCtl(int id) {
    return [id](FocusDialog& d) {
        SendMessageA(d.Hwnd(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(d.Item(id)), TRUE);
        return true;
    };
}
std::function<bool(FocusDialog&)> SetDefId(int id) {
    return [id](FocusDialog& d) {
        SendMessageA(d.Hwnd(), DM_SETDEFID, static_cast<WPARAM>(id), 0);
        return true;
    };
}
WPARAM Clicked(int id) {
    return MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED);
}
WPARAM Edit(WORD code) {
    return MAKEWPARAM(static_cast<WORD>(kField), code);
}

void Walk(int templateId, const std::vector<Step>& steps, int startFocus,
          std::set<int> startDefault, int startDefId) {
    FocusDialog d(templateId);
    ASSERT_TRUE(d.Ok());
    auto check = [&](const char* what, int focus, const std::set<int>& drawn, int defId) {
        auto w = pg::ui::ActiveWindow();
        ASSERT_TRUE(w) << what;
        std::set<int> defaults;
        int focused = 0;
        for (const auto& c : w->controls) {
            if (c.isDefault) defaults.insert(c.id);
            if (c.focused) focused = c.id;
            EXPECT_EQ(c.isDefault, c.windowClass == DLGCLASS_BUTTON &&
                                       (c.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
                << what << ": the drawn default is the button's style";
        }
        EXPECT_EQ(focused, focus) << what;
        EXPECT_EQ(w->focus, ControlOf(*w, focus)) << what;
        EXPECT_EQ(defaults, drawn) << what;
        EXPECT_EQ(SendMessageA(d.Hwnd(), DM_GETDEFID, 0, 0),
                  static_cast<LRESULT>(MAKEWPARAM(static_cast<WORD>(defId), DC_HASDEFID)))
            << what;
    };
    check("start", startFocus, startDefault, startDefId);
    for (const Step& s : steps) {
        Recorder::Get().Reset(InitTrue);
        ASSERT_TRUE(s.act(d)) << s.what;
        ASSERT_TRUE(d.Settle()) << s.what;
        check(s.what, s.focus, s.drawnDefault, s.defId);
        std::vector<WPARAM> commands;
        for (const auto& m : Recorder::Get().Messages(WM_COMMAND)) commands.push_back(m.wParam);
        EXPECT_EQ(commands, s.commands) << s.what;
    }
}

// Two default buttons: the last one made is the default, and the first is drawn plain. The
// focus starts on the first tab stop without moving the default; keys then move both.
TEST(DialogFocus, TwoDefaultButtonsAnEditFieldAndTheKeys) {
    const std::vector<Step> steps = {
        {"Tab", Key(K::Tab), kIgnore, {kIgnore}, kQuit, {}},
        {"Tab into the field", Key(K::Tab), kField, {kQuit}, kQuit, {Edit(EN_SETFOCUS)}},
        {"DM_SETDEFID in the field", SetDefId(kIgnore), kField, {kIgnore}, kIgnore, {}},
        {"WM_NEXTDLGCTL to Quit", NextDlgCtl(kQuit), kQuit, {kQuit}, kIgnore, {Edit(EN_KILLFOCUS)}},
        {"DM_SETDEFID on a button", SetDefId(kRetry), kQuit, {kQuit}, kRetry, {}},
        {"Enter on the drawn default", Key(K::Enter), kQuit, {kQuit}, kRetry, {Clicked(kQuit)}},
        {"WM_NEXTDLGCTL to the field",
         NextDlgCtl(kField),
         kField,
         {kRetry},
         kRetry,
         {Edit(EN_SETFOCUS)}},
        {"Enter in the field", Key(K::Enter), kField, {kRetry}, kRetry, {Clicked(kRetry)}},
        {"Right in the field", Key(K::Right), kField, {kRetry}, kRetry, {}},
        {"Shift+Tab", Key(K::ShiftTab), kIgnore, {kIgnore}, kRetry, {Edit(EN_KILLFOCUS)}},
        {"Left", Key(K::Left), kRetry, {kRetry}, kRetry, {}},
        {"Left wraps to the label", Key(K::Left), IDC_STATIC_ITEM, {kRetry}, kRetry, {}},
        {"Right", Key(K::Right), kRetry, {kRetry}, kRetry, {}},
        {"Down", Key(K::Down), kIgnore, {kIgnore}, kRetry, {}},
        // A mnemonic presses its button and takes the focus there, moving no default.
        {"q", Letter('q'), kQuit, {kIgnore}, kRetry, {Clicked(kQuit)}},
        {"Enter on a button drawn plain",
         Key(K::Enter),
         kQuit,
         {kIgnore},
         kRetry,
         {Clicked(kRetry)}},
        {"Space", Key(K::Space), kQuit, {kIgnore}, kRetry, {Clicked(kQuit)}},
        {"I", Letter('I'), kIgnore, {kIgnore}, kRetry, {Clicked(kIgnore)}},
        {"z names nothing", Letter('z'), kIgnore, {kIgnore}, kRetry, {}},
        {"Tab into the field again", Key(K::Tab), kField, {kRetry}, kRetry, {Edit(EN_SETFOCUS)}},
        // In the field a bare letter is typed (over the text the keyboard selected), each
        // change reported as EN_UPDATE then EN_CHANGE; Alt+letter is the mnemonic.
        {"r typed", Letter('r'), kField, {kRetry}, kRetry, {Edit(EN_UPDATE), Edit(EN_CHANGE)}},
        {"Space typed",
         Key(K::Space),
         kField,
         {kRetry},
         kRetry,
         {Edit(EN_UPDATE), Edit(EN_CHANGE)}},
        {"7 typed", Letter('7'), kField, {kRetry}, kRetry, {Edit(EN_UPDATE), Edit(EN_CHANGE)}},
        {"Alt+R",
         Letter('r', true),
         kRetry,
         {kRetry},
         kRetry,
         {Edit(EN_KILLFOCUS), Clicked(kRetry)}},
    };
    Walk(kTwoDefaults, steps, kRetry, {kQuit}, kQuit);
}

TEST(DialogFocus, TypedKeysReplaceTheSelectedTextThenGoAtItsEnd) {
    FocusDialog d(kTwoDefaults);
    ASSERT_TRUE(d.Ok());
    HWND field = d.Item(kField);
    auto text = [&] {
        char buffer[32];
        GetWindowTextA(field, buffer, 32);
        return std::string(buffer);
    };
    ASSERT_TRUE(pg::ui::PressKey(d.Hwnd(), K::Tab));
    ASSERT_TRUE(pg::ui::PressKey(d.Hwnd(), K::Tab));
    ASSERT_TRUE(pg::ui::PressLetter(d.Hwnd(), 'D', false));
    ASSERT_TRUE(pg::ui::PressKey(d.Hwnd(), K::Space));
    ASSERT_TRUE(pg::ui::PressLetter(d.Hwnd(), 'e', false));
    ASSERT_TRUE(d.Settle());
    EXPECT_EQ(text(), "D e");
    // A click into the field puts the caret at the end: nothing is selected.
    ASSERT_TRUE(pg::ui::Focus(d.Item(kIgnore)));
    ASSERT_TRUE(pg::ui::Focus(field));
    ASSERT_TRUE(pg::ui::PressLetter(d.Hwnd(), 'f', false));
    ASSERT_TRUE(d.Settle());
    EXPECT_EQ(text(), "D ef");
    // Any character a key types goes into the field (a folder's separators among them); with
    // Alt only a letter or digit is a key, and no control character is.
    ASSERT_TRUE(pg::ui::PressLetter(d.Hwnd(), '\\', false));
    ASSERT_TRUE(pg::ui::PressLetter(d.Hwnd(), ':', false));
    ASSERT_TRUE(d.Settle());
    EXPECT_EQ(text(), "D ef\\:");
    EXPECT_FALSE(pg::ui::PressLetter(d.Hwnd(), '-', true));
    EXPECT_FALSE(pg::ui::PressLetter(d.Hwnd(), '\t', false));
}

// No default button in the template: DM_GETDEFID gives IDOK, and the focus on the only push
// button does not make it the default until the keyboard moves the focus there (Tab comes
// round to it again).
TEST(DialogFocus, WithoutADefaultEnterIsIdOkUntilTabReachesTheButton) {
    const std::vector<Step> steps = {
        {"Enter", Key(K::Enter), kQuitInstall, {}, IDOK, {Clicked(IDOK)}},
        {"Tab", Key(K::Tab), kQuitInstall, {kQuitInstall}, IDOK, {}},
        {"Enter", Key(K::Enter), kQuitInstall, {kQuitInstall}, IDOK, {Clicked(kQuitInstall)}},
        {"Esc", Key(K::Escape), kQuitInstall, {kQuitInstall}, IDOK, {Clicked(IDCANCEL)}},
    };
    Walk(kNoDefault, steps, kQuitInstall, {}, IDOK);
}

TEST(DialogFocus, GetFocusAndSetFocusOnTheDialogsThread) {
    std::atomic<HWND> before{nullptr}, previous{nullptr}, after{nullptr};
    std::atomic<HWND> retry{nullptr}, quit{nullptr};
    Recorder::Get().Reset([&](HWND dialog, UINT message, WPARAM, LPARAM) CALLBACK -> INT_PTR {
        if (message != WM_INITDIALOG) return 0;
        retry = GetDlgItem(dialog, kRetry);
        quit = GetDlgItem(dialog, kQuit);
        before = GetFocus();
        previous = SetFocus(quit);
        after = GetFocus();
        EndDialog(dialog, 0);
        return FALSE;  // the focus was set here
    });
    std::thread ui([] {
        DialogBoxParamA(InstanceOfResources(&kResources), MAKEINTRESOURCEA(kTwoDefaults), nullptr,
                        Recorder::Proc, 0);
    });
    ui.join();
    EXPECT_EQ(before.load(), nullptr);
    EXPECT_EQ(previous.load(), nullptr);
    EXPECT_EQ(after.load(), quit.load());
    EXPECT_NE(retry.load(), nullptr);
    // Another thread's control is not this thread's to focus.
    EXPECT_EQ(SetFocus(nullptr), nullptr);
}

// A Yes/No box: the focus starts on Yes; Tab, Shift+Tab and the arrows go round; Enter and
// Space press the focused button; Y and N answer; Esc does nothing.
TEST(BoxFocus, KeysMoveBetweenTheButtonsAndEnterPressesTheFocusedOne) {
    struct Case {
        const char* what;
        std::vector<K> keys;
        char letter;
        int answer;
    };
    const Case cases[] = {
        {"Enter", {K::Enter}, 0, IDYES},
        {"Tab, Enter", {K::Tab, K::Enter}, 0, IDNO},
        {"Tab, Tab, Space", {K::Tab, K::Tab, K::Space}, 0, IDYES},
        {"Shift+Tab, Enter", {K::ShiftTab, K::Enter}, 0, IDNO},
        {"Right, Left, Down, Enter", {K::Right, K::Left, K::Down, K::Enter}, 0, IDNO},
        {"Esc, n", {K::Escape}, 'n', IDNO},
        {"Tab, Y", {K::Tab}, 'Y', IDYES},
    };
    for (const Case& c : cases) {
        std::atomic<int> answer{0};
        std::thread ui([&] { answer = MessageBoxA(nullptr, "Create?", "Warning", MB_YESNO); });
        auto box = WaitForKind(pg::ui::WindowKind::MessageBox);
        ASSERT_TRUE(box) << c.what;
        const DWORD thread = pg::ui::WindowThread(box->hwnd);
        for (K key : c.keys) {
            ASSERT_TRUE(pg::ui::PressKey(box->hwnd, key)) << c.what;
            ASSERT_TRUE(WaitSettled(thread)) << c.what;
        }
        if (c.letter) {
            ASSERT_TRUE(pg::ui::PressLetter(box->hwnd, c.letter, false)) << c.what;
        }
        ui.join();
        EXPECT_EQ(answer.load(), c.answer) << c.what;
    }
}

}  // namespace
