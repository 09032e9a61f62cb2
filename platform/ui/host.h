// The user-interface model as a view or the scripted user sees it: snapshots of the
// windows, change notification, and input turned into the messages a window would get.
// Thread-safe; callable from any thread (the Qt main thread, the script thread, tests).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/resource_description.h"
#include "platform/win32.h"

namespace pg::ui {

// One recorded drawing call of a device context, in the control's client pixels.
struct PaintOp {
    enum class Kind { Rectangle, Text } kind;
    RECT rect{};                      // Rectangle: as called, [left,right) x [top,bottom); no pen:
                                      // filled one pixel short of right and bottom
    std::optional<COLORREF> fill;     // Rectangle: brush colour; nullopt for the null brush
    std::optional<COLORREF> outline;  // Rectangle: pen colour; nullopt for the null pen
    int x = 0, y = 0;                 // Text: reference point
    std::string text;                 // Text
    COLORREF textColor = 0;           // Text
    UINT align = 0;                   // Text: TA_* bits
    int bkMode = 2;                   // Text: TRANSPARENT or OPAQUE
    int font = 13;                    // Text: stock font index (SYSTEM_FONT)
};

struct ControlView {
    HWND hwnd = nullptr;
    int id = 0;
    WORD windowClass = 0;  // DLGCLASS_*
    DWORD style = 0;
    DWORD exStyle = 0;
    std::string text;
    RECT rect{};  // pixels, in the parent's client area
    bool visible = true;
    bool enabled = true;
    int iconId = 0;
    bool isDefault = false;  // drawn as the default push button
    bool checked = false;    // a radio button that is checked
    bool focused = false;    // has the keyboard focus
    // Edit fields: the whole text is selected, as the dialog manager selects it when the
    // keyboard (Tab, Shift+Tab, a label's mnemonic) brings the focus, so that what is typed
    // next replaces it; selectSerial grows with every such selection, which a view applies once.
    bool selected = false;
    std::uint64_t selectSerial = 0;
    std::vector<PaintOp> paint;  // last committed paint of this control
    std::uint64_t paintSerial = 0;
    // Added for the view: the art of an SS_ICON item, looked up in the resources the window
    // was made from (null when the id is not there), and the control's client area inside
    // 'rect' in rect's own coordinates (what GetClientRect of the control gives, offset by
    // any border such as SS_SUNKEN's edge); the display list draws there. An empty 'client'
    // means the whole rect.
    const ICONDEF* icon = nullptr;
    RECT client{};
};

enum class WindowKind { Dialog, MessageBox, FolderBrowser };

struct WindowView {
    HWND hwnd = nullptr;
    WindowKind kind = WindowKind::Dialog;
    int templateId = 0;  // dialogs only
    std::string caption;
    DWORD style = 0;
    DWORD exStyle = 0;
    int x = 0, y = 0;           // outer top-left on the screen, pixels
    int width = 0, height = 0;  // outer size, pixels
    int clientWidth = 0, clientHeight = 0;
    bool visible = false;
    bool enabled = true;  // false while a modal child is up
    bool topmost = false;
    bool active = false;
    HWND owner = nullptr;
    std::uint64_t zOrder = 0;           // larger is nearer the top
    std::vector<ControlView> controls;  // template order
    HWND focus = nullptr;               // dialogs: the control with the keyboard focus
    // Message boxes.
    std::string boxText;
    UINT boxType = 0;
    int boxFocus = 0;  // the answer (IDOK, IDYES, IDNO) whose button has the focus
    // Folder browser.
    std::string browseTitle;
    std::string browseInitial;
    // Added: the last committed paint of the window itself (BeginPaint/EndPaint).
    std::vector<PaintOp> paint;
    std::uint64_t paintSerial = 0;
};

// Every top-level window that exists, bottom of the z-order first.
std::vector<WindowView> Snapshot();
// The active window (a box or browser when one is up), if any.
std::optional<WindowView> ActiveWindow();

// A counter that grows with every change of the model; WaitForChange blocks until it
// differs from 'seen' or the timeout passes, and returns the new value.
std::uint64_t Generation();
std::uint64_t WaitForChange(std::uint64_t seen, std::chrono::milliseconds timeout);
// The same for every change but those of a control's content (its text, its paint): a
// window that comes, goes, is shown, moved, enabled or activated, a control shown or enabled,
// a thread that goes idle or gets work. A waiter that looks only at windows and threads is
// not woken by a worker's progress reports.
std::uint64_t WindowGeneration();
std::uint64_t WaitForWindowChange(std::uint64_t seen, std::chrono::milliseconds timeout);

// Called (from any thread, without model locks held) after each change; a view coalesces.
void SetChangeListener(std::function<void()> listener);

// The screen in pixels; 1024 x 768 until a view says otherwise.
void SetScreenSize(int width, int height);

// The texts a control has been given since it was created, in order: its template text first,
// then the most recent ones (at most model::TextHistory::kRecent of them).
std::vector<std::string> TextHistory(HWND control);

// True when the thread that owns the window waits in a message loop with no input of ours
// pending: what was injected has been handled. Precisely: the thread is blocked inside
// GetMessageA or a modal wait (dialog, box, browser) with no sent message, posted message or
// input queued to it. A thread that waits inside a cross-thread SendMessageA is not settled.
bool Settled(HWND window);

// ---- Input, as a person gives it. Each is queued to the thread that owns the window and
// returns false when the target does not exist or cannot take input (disabled, hidden).
// Queued input runs in that thread's next message loop (GetMessageA or a modal wait, not a
// SendMessageA wait) and is checked again then: input to a window that has meanwhile been
// disabled, hidden or destroyed is dropped.
//
// Keys act as the dialog manager makes them act. In a dialog: Enter presses the focused push
// button when it is drawn as the default, else the DM_GETDEFID button (IDOK when the template
// has none; nothing when that button is disabled); Esc sends command 2; Alt+F4 WM_CLOSE; Tab
// and Shift+Tab move the focus to the next or previous tab stop and the arrow keys within the
// focused control's group, both moving the drawn default with a push button (in an edit field
// the arrows move the caret: Left and Up back, Right and Down on, from the end of a selected
// text); Space presses the focused button. In a message box: Tab, Shift+Tab and the
// arrows move between its buttons, Enter and Space press the focused one, Esc / Alt+F4 / the
// close box answer IDOK on an OK box only. The folder browser: Enter takes nothing, Esc and
// Alt+F4 cancel. Activate refuses a disabled window (one with a modal window up) and sends
// nothing when the window is active already.
enum class Key { Enter, Escape, AltF4, Tab, ShiftTab, Space, Left, Right, Up, Down };
bool Click(HWND button);                        // BN_CLICKED from a push button; it takes the focus
bool Type(HWND edit, const std::string& text);  // replaces the text; EN_CHANGE; it takes the focus
bool PressKey(HWND window, Key key);
// A letter key, with Alt or without. Without Alt, in an edit field with the focus, it is typed
// there (replacing the text when the focus came by keyboard, else at the caret: at the end of
// the text after a click, at its start after the program set it); otherwise it
// presses the control whose text marks the letter as its mnemonic ("&N"), after the focused
// one in tab order first, and a message box's button of that letter. Without Alt any character
// a key types (code 32 and up, code page 1252) is taken, and one that is no control's mnemonic
// does nothing outside a field; with Alt only a letter or digit. False for any other.
bool PressLetter(HWND window, char letter, bool alt);
// A click into a control gives it the focus (an edit field, a button pressed and held).
bool Focus(HWND control);
bool CloseBox(HWND window);              // WM_CLOSE, when the window has a close box
bool Activate(HWND window);              // the person brings this window to the front
bool AnswerBox(HWND box, int buttonId);  // IDOK, IDYES or IDNO
bool AnswerBrowse(HWND browser, std::optional<std::string> machinePath);  // nullopt: cancel
void RequestPaint(HWND window);                                           // WM_PAINT for the window

// ---- Hooks for the transcript and the shell.
struct Event {
    std::string kind;  // open, end, hide, box, text, shell, exit
    std::vector<std::string> fields;
};
void SetEventListener(std::function<void(const Event&)> listener);
void EmitEvent(Event event);  // used by platform parts outside ui (shell)

// Threads made by CreateThread; the process joins them before it exits.
void JoinCreatedThreads();

// ---- Added: several listeners at once (the transcript, a test, a view). Ids are positive;
// SetEventListener / SetChangeListener keep their own single slot beside these. Listeners
// run one at a time, in the order events were queued, and must not wait for another
// thread of the model (no cross-thread SendMessageA from inside a listener).
int AddEventListener(std::function<void(const Event&)> listener);
void RemoveEventListener(int id);
int AddChangeListener(std::function<void()> listener);
void RemoveChangeListener(int id);

// The id of the thread that owns a window (0 when there is no such window), and whether
// that thread has handled everything given to it: true when it is idle in a message loop
// with nothing pending, has left every message loop, or has ended; false for 0. A window that
// takes input may be gone once its thread has handled it (a box that took its answer): ask
// for its thread before giving the input.
DWORD WindowThread(HWND window);
bool ThreadSettled(DWORD threadId);

// Wakes every WaitForChange and WaitForWindowChange (grows both generations) without
// changing anything.
void NotifyWaiters();

// Blocks from the shell allocator (SHGetMalloc) not yet freed.
int LiveShellAllocations();

}  // namespace pg::ui
