// The inside of the user-interface model: windows, threads and their queues, all guarded by
// one mutex. Window procedures and listeners are never called with that mutex held.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/host.h"
#include "platform/ui/text_history.h"
#include "platform/win32.h"

namespace pg::ui::model {

struct ThreadState;

enum class Kind { Dialog, MessageBox, FolderBrowser, Control };

struct Window {
    HWND hwnd = nullptr;
    Kind kind = Kind::Dialog;
    ThreadState* thread = nullptr;  // the owner: every message to it runs there
    HWND parent = nullptr;          // controls: their dialog
    HWND owner = nullptr;           // top-level windows: the window disabled while this is up
    const RESOURCE_TABLE* resources = nullptr;
    int templateId = 0;
    DLGPROC proc = nullptr;
    std::string text;  // caption of a top-level window, text of a control
    DWORD style = 0;
    DWORD exStyle = 0;
    bool visible = false;
    bool enabled = true;
    bool topmost = false;
    std::uint64_t zOrder = 0;
    int x = 0, y = 0;  // top-level: outer top-left on the screen; control: in the parent's client
    int width = 0, height = 0;  // outer size
    RECT client{};              // client area inside the outer rect, in its own coordinates

    // Controls.
    int id = 0;
    WORD windowClass = 0;
    int iconId = 0;
    bool isDefault = false;          // drawn as the default push button (BS_DEFPUSHBUTTON)
    bool checked = false;            // radio buttons: BM_GETCHECK gives BST_CHECKED
    bool selectAll = false;          // edit fields: focus came by keyboard, so typing replaces all
    std::uint64_t selectSerial = 0;  // edit fields: grows each time the whole text is selected
    std::size_t caret = 0;           // edit fields: where typing goes when nothing is selected
    TextHistory history;
    std::vector<HWND> children;  // dialogs: their controls in template order

    // Dialogs: the control with the keyboard focus (none while another window is active), and
    // the default push button's id as DM_GETDEFID gives it (the template's last default
    // button, else IDOK).
    HWND focus = nullptr;
    int defId = IDOK;
    // Dialogs: the control that had the focus when the dialog was last deactivated without its
    // procedure handling WM_ACTIVATE; given back, and forgotten, when it is activated again.
    HWND savedFocus = nullptr;

    // Painting.
    bool paintPending = false;
    std::vector<PaintOp> paint;
    std::uint64_t paintSerial = 0;

    // Modal state.
    bool ended = false;
    bool endReported = false;
    INT_PTR result = 0;

    // Message boxes and the folder browser.
    std::string boxText;
    UINT boxType = 0;
    int boxFocus = 0;  // the answer whose button has the focus
    bool answered = false;
    int answer = 0;
    std::string browseTitle;
    std::string browseInitial;
    std::optional<std::string> browseResult;
};

// A message sent to another thread's window; the sender waits for 'done'. A notification
// (sender null) is waited for by nobody.
struct SentMessage {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    LRESULT result = 0;
    bool done = false;
    ThreadState* sender = nullptr;
};

// A posted message, or input from the host that runs on the owner thread inside its loop.
struct Posted {
    MSG msg{};
    std::function<void()> input;  // set for input; run instead of being returned or dispatched
};

struct ThreadState {
    DWORD id = 0;
    bool alive = true;
    std::condition_variable wake;
    // Grows with every Signal: a waiter that spins before it sleeps watches it without the
    // lock. Changed only with the lock held.
    std::atomic<std::uint32_t> signals{0};
    std::deque<Posted> posted;
    std::deque<std::shared_ptr<SentMessage>> sent;
    bool quitPending = false;
    int quitCode = 0;
    int loopDepth = 0;     // message loops running on the thread (GetMessageA, modal waits)
    bool idle = false;     // blocked inside such a loop with nothing to do
    int inputPending = 0;  // host input queued and not yet handled
};

struct Model {
    std::mutex mutex;
    // Grows with every change, under the mutex; read without it by Generation().
    std::atomic<std::uint64_t> generation{1};
    // WaitForChange sleeps on a mutex of its own, so a woken waiter never queues for the
    // model's mutex, and a change wakes anybody only while somebody waits.
    std::mutex changedMutex;
    std::condition_variable changed;
    std::atomic<int> changeWaiters{0};
    // Grows with every change but those of a control's content (its text, its paint):
    // windows, their states and the threads' states. Its waiters sleep on 'changed' too and
    // are woken only when it grew, so a worker that reports its progress wakes none of them.
    std::atomic<std::uint64_t> windowGeneration{1};
    std::atomic<int> windowWaiters{0};
    std::vector<std::unique_ptr<Window>> slots;  // index = low 16 bits of the handle - 1
    std::vector<std::uint32_t> slotGeneration;
    std::map<DWORD, std::unique_ptr<ThreadState>> threads;
    HWND active = nullptr;
    std::uint64_t nextZ = 1;
    std::uint64_t nextPaintSerial = 1;
    int screenWidth = 1024;
    int screenHeight = 768;
    std::vector<Event> events;  // queued under the mutex, delivered in this order
};

Model& M();

// A lock of the model mutex. Releasing it delivers what the holder changed: queued events
// go to the event listeners and a change to the change listeners, in the order queued.
class Lock {
  public:
    Lock();
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    void unlock();
    void lock();
    // Hands the listeners what this thread queued, now (letting go of the lock meanwhile)
    // rather than at the next unlock; nothing happens when there is nothing for them.
    void flush();
    // Waits until the thread is signalled (Signal); returns early (without waiting) when
    // there was something to deliver first. Callers re-check their condition in a loop.
    void wait(ThreadState* self);
    std::unique_lock<std::mutex>& raw() { return lock_; }

  private:
    // Unlocks and delivers; true when listeners were given something.
    bool release();
    std::unique_lock<std::mutex> lock_;
};

// With the lock held: record a change / queue an event. BumpContent records a change of a
// control's text or paint only, which leaves the window generation as it is.
void Bump();
void BumpContent();
// Wakes the waiters of WaitForChange after the generation grew, and those of
// WaitForWindowChange too when the window generation grew (with or without the lock).
void WakeChangeWaiters(bool windowsChanged);
// With the lock held: wakes the thread if it waits in Lock::wait (it looks at its queues).
void Signal(ThreadState* thread);
void QueueEvent(Event event);
// True while somebody listens for events: without a listener a queued event is dropped at the
// unlock, so a caller on a busy path may leave it unmade.
bool EventsWanted();

// Handle table. Find returns null for a stale, foreign or destroyed handle.
Window* Find(HWND hwnd);
Window* Create(Kind kind);
void Destroy(Window* window);  // and its controls; no procedure is called

// The calling thread's state (created on first use).
ThreadState* Self();
DWORD CurrentThreadId();
ThreadState* ThreadById(DWORD id);
// Thread ids of CreateThread threads are given out before the thread runs.
DWORD AllocateThreadId();
void AdoptThreadId(DWORD id);
// True when the thread waits in a message loop with nothing of ours left to handle.
bool Idle(const ThreadState* thread);

// Activation: with the lock held, changes the active window and returns the WM_ACTIVATE
// messages to deliver once the lock is released.
struct Activation {
    HWND window;
    WORD state;
    HWND other;
};
std::vector<Activation> SetActive(HWND window);
// The window that becomes active when 'leaving' goes away or is hidden.
HWND NextActive(const Window* leaving);
// Delivers WM_ACTIVATE messages: directly on the owner thread, queued otherwise.
void DeliverActivations(Lock& lock, const std::vector<Activation>& messages);

// With the lock held: a top-level window is shown (with a paint, made active unless told
// otherwise) or hidden (activation moves on); 'open' and 'hide' events for dialogs.
std::vector<Activation> ShowLocked(Window* window, bool activate);
std::vector<Activation> HideLocked(Window* window, bool reportHide);

// Messages. DispatchTo runs the window's procedure with its default handling; it must be
// called without the lock on the window's own thread.
LRESULT DispatchTo(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The same with the lock held on the window's own thread: released while a window procedure
// runs, kept while the model's own procedure of a control runs.
LRESULT DispatchLocked(Lock& lock, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Sends with the lock held (released while the message runs): direct on the owner thread,
// otherwise queued to the owner while the caller waits and handles its own sent messages.
LRESULT Send(Lock& lock, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Queues a message to the owner thread without waiting.
void Notify(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Queues host input to the owner thread of hwnd; false when there is no such window.
bool QueueInput(HWND hwnd, std::function<void()> input);

// A modal wait on the calling thread: handles sent messages, input, posted messages and
// paints until 'done' holds (true) or a quit message is pending (false; the quit stays
// pending, which is posting it again).
bool ModalLoop(Lock& lock, const std::function<bool()>& done);

// A control's text changes: history, transcript event, and EN_CHANGE for an edit field.
// Runs on the owner thread, without the lock / with it (released while EN_CHANGE runs).
void SetControlText(HWND control, const std::string& text);
void SetControlTextLocked(Lock& lock, HWND control, const std::string& text);

// Focus and the default push button, with the lock held on the dialog's own thread. A focus
// that the dialog manager moves (Tab, arrows, WM_NEXTDLGCTL) makes a push button the drawn
// default, or gives that back to the DM_GETDEFID button when it lands elsewhere, and selects an
// edit field's text; a focus set by a click, a mnemonic or SetFocus moves no default and puts
// the caret in the field; the focus given back on activation moves no default and leaves the
// field's selection as it was; the focus that a dialog gives itself (WM_SETFOCUS) moves no
// default and selects the field's text. All return the edit-field notifications (EN_KILLFOCUS,
// EN_SETFOCUS) to dispatch once the lock is let go.
struct FocusNote {
    HWND dialog;
    int id;
    WORD code;
    HWND control;
};
enum class FocusBy { Navigation, Plain, Return, Dialog };
std::vector<FocusNote> MoveFocus(Window* dialog, HWND control, FocusBy by);
inline std::vector<FocusNote> MoveFocus(Window* dialog, HWND control, bool navigated) {
    return MoveFocus(dialog, control, navigated ? FocusBy::Navigation : FocusBy::Plain);
}
// The focus leaves the dialog for another window: none of its controls has it.
std::vector<FocusNote> FocusLeaves(Window* dialog);
void DeliverFocusNotes(Lock& lock, const std::vector<FocusNote>& notes);
// Where a dialog's own focus goes when nothing else says: the first control that Tab visits;
// in a dialog without a tab stop, its first control that is shown and enabled (a text too).
HWND FirstFocus(const Window* dialog);
// The next (or previous) control that Tab visits: WS_TABSTOP, visible and enabled, wrapping.
HWND NextTabItem(const Window* dialog, HWND from, bool previous);
// The next (or previous) control in from's group that is visible and enabled, wrapping inside
// the group: what the arrow keys visit. A group runs from a WS_GROUP control to the control
// before the next one, round the end of the template to its start: with one WS_GROUP control
// or none, every control is in one group.
HWND NextGroupItem(const Window* dialog, HWND from, bool previous);
// Radio buttons, with the lock held. BM_SETCHECK: a radio button that is checked takes
// WS_TABSTOP, one unchecked loses it, so Tab comes into a group on its checked button. A press
// of an auto radio button (a click, Space, a mnemonic, an arrow key landing on one that is not
// checked) checks it and unchecks every other auto radio button of its group, which takes
// their tab stops, before BN_CLICKED goes out.
bool IsAutoRadio(const Window* control);
void SetCheck(Window* button, bool checked);
void CheckAutoRadio(Window* dialog, HWND button);
// The template's default: the last BS_DEFPUSHBUTTON wins, earlier ones are drawn plain.
void TakeTemplateDefault(Window* dialog);
// DM_SETDEFID.
void SetDefaultId(Window* dialog, int id);
bool IsPushButton(const Window* control);

// Geometry from dialog units.
int MulDiv(int value, int numerator, int denominator);
int DluX(int x);
int DluY(int y);

// The template id of the top-level window hwnd belongs to (0 when none).
int TemplateIdOf(const Window* window);

// Copies text into a caller's buffer of maxCount characters; the count copied.
int CopyText(const std::string& text, LPSTR buffer, int maxCount);

// Frame of a top-level window: the client area inside the outer rect.
RECT FrameClient(DWORD style, int clientWidth, int clientHeight);

}  // namespace pg::ui::model
