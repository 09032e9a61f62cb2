// The model as a view or the scripted user sees it: snapshots, change waits, and input
// turned into the messages a window would get, run on the window's own thread.
#include <algorithm>

#include "platform/ui/input.h"
#include "platform/ui/model.h"

namespace pg::ui {
namespace {

using namespace model;

// Id 0 stands for no icon and gives null, as does an id the table lacks. The result points into
// the table's own array, so a view that carries it depends on that table staying loaded.
const ICONDEF* FindIcon(const RESOURCE_TABLE* table, int id) {
    if (!table || !table->icons || id == 0) return nullptr;
    for (int i = 0; i < table->iconCount; ++i)
        if (table->icons[i].id == id) return &table->icons[i];
    return nullptr;
}

ControlView ViewOfControl(const Window& c) {
    ControlView v;
    v.hwnd = c.hwnd;
    v.id = c.id;
    v.windowClass = c.windowClass;
    v.style = c.style;
    v.exStyle = c.exStyle;
    v.text = c.text;
    // Position and size become edges: x 10 with width 50 gives left 10 and right 60, the first
    // pixel column outside the control.
    v.rect = RECT{c.x, c.y, c.x + c.width, c.y + c.height};
    v.visible = c.visible;
    v.enabled = c.enabled;
    v.iconId = c.iconId;
    v.isDefault = c.isDefault;
    v.checked = c.checked;
    v.selected = c.selectAll;
    v.selectSerial = c.selectSerial;
    // The focus is kept on the dialog, not on the control, so it is compared here; without a
    // parent the flag stays false.
    if (const Window* dialog = Find(c.parent)) v.focused = dialog->focus == c.hwnd;
    v.paint = c.paint;
    v.paintSerial = c.paintSerial;
    v.icon = FindIcon(c.resources, c.iconId);
    v.client = c.client;
    return v;
}

WindowView ViewOf(const Window& w) {
    WindowView v;
    v.hwnd = w.hwnd;
    v.kind = w.kind == Kind::MessageBox      ? WindowKind::MessageBox
             : w.kind == Kind::FolderBrowser ? WindowKind::FolderBrowser
                                             : WindowKind::Dialog;
    v.templateId = w.templateId;
    v.caption = w.text;
    v.style = w.style;
    v.exStyle = w.exStyle;
    v.x = w.x;
    v.y = w.y;
    v.width = w.width;
    v.height = w.height;
    v.clientWidth = w.client.right - w.client.left;
    v.clientHeight = w.client.bottom - w.client.top;
    v.visible = w.visible;
    v.enabled = w.enabled;
    v.topmost = w.topmost;
    v.active = M().active == w.hwnd;
    v.owner = w.owner;
    v.zOrder = w.zOrder;
    // A child handle that no longer resolves is skipped, so the views may be fewer than the
    // children, but they keep their order.
    for (HWND child : w.children)
        if (const Window* c = Find(child)) v.controls.push_back(ViewOfControl(*c));
    v.focus = w.focus;
    v.boxText = w.boxText;
    v.boxType = w.boxType;
    v.boxFocus = w.boxFocus;
    v.browseTitle = w.browseTitle;
    v.browseInitial = w.browseInitial;
    v.paint = w.paint;
    v.paintSerial = w.paintSerial;
    return v;
}

// The mask strips the icon and default-button bits first: MB_YESNO | MB_ICONQUESTION is 0x24 and
// masks to 4, MB_YESNO. Every other type is treated as a box with a single OK button.
bool BoxAccepts(const Window* box, int buttonId) {
    if ((box->boxType & MB_TYPEMASK) == MB_YESNO) return buttonId == IDYES || buttonId == IDNO;
    return buttonId == IDOK;
}

}  // namespace

namespace model {

// A control needs its own flags and those of its parent, so a disabled dialog blocks its enabled
// buttons. A control whose parent is gone takes no input.
bool TakesInput(const Window* w) {
    if (!w || !w->visible || !w->enabled || !w->thread->alive) return false;
    if (w->kind == Kind::Control) return TakesInput(Find(w->parent));
    return true;
}

// Input that sends a command to a dialog, if it still takes input when it runs.
std::function<void()> CommandInput(HWND dialog, int id, HWND control) {
    // The closure holds handles, not Window pointers, because the windows may be destroyed between
    // queueing and running; each is looked up afresh.
    return [dialog, id, control] {
        {
            // This scope ends before DispatchTo, so the dialog's handler runs without this lock.
            Lock lock;
            Window* d = Find(dialog);
            if (!TakesInput(d)) return;
            if (control && !TakesInput(Find(control))) return;
            // The radio button is checked before the command goes out, so a handler that reads its
            // state sees the new choice.
            if (IsAutoRadio(Find(control))) CheckAutoRadio(d, control);
        }
        DispatchTo(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                   reinterpret_cast<LPARAM>(control));
    };
}

std::function<void()> MessageInput(HWND window, UINT message) {
    return [window, message] {
        {
            Lock lock;
            if (!TakesInput(Find(window))) return;
        }
        DispatchTo(window, message, 0, 0);
    };
}

// Answers a box or the browser, if it is still waiting.
std::function<void()> AnswerInput(HWND window, int answer, std::optional<std::string> path) {
    // No message is dispatched here: the answer is stored in the window and Bump announces it. The
    // first answer wins, so a second one queued behind it finds answered set and changes nothing.
    return [window, answer, path] {
        Lock lock;
        Window* w = Find(window);
        if (!w || w->answered || !TakesInput(w)) return;
        w->answered = true;
        w->answer = answer;
        w->browseResult = path;
        Bump();
    };
}

}  // namespace model

std::vector<WindowView> Snapshot() {
    Lock lock;
    std::vector<const Window*> windows;
    for (auto& slot : M().slots)
        if (slot && slot->kind != Kind::Control) windows.push_back(slot.get());
    // Topmost outranks zOrder: a topmost window with zOrder 2 sorts after an ordinary one with
    // zOrder 9, and so lies above it. The raw pointers stay usable because the lock is held until
    // the views are built.
    std::stable_sort(windows.begin(), windows.end(), [](const Window* a, const Window* b) {
        if (a->topmost != b->topmost) return !a->topmost;
        return a->zOrder < b->zOrder;
    });
    std::vector<WindowView> views;
    for (const Window* w : windows) views.push_back(ViewOf(*w));
    return views;
}

std::optional<WindowView> ActiveWindow() {
    Lock lock;
    if (const Window* w = Find(M().active)) return ViewOf(*w);
    return std::nullopt;
}

std::uint64_t Generation() {
    return M().generation.load();
}

namespace {

// Sleeps until the counter differs from seen or the timeout passes, counted among its
// waiters while it sleeps.
std::uint64_t WaitOn(const std::atomic<std::uint64_t>& counter, std::atomic<int>& waiters,
                     std::uint64_t seen, std::chrono::milliseconds timeout) {
    // A change that came before the call returns at once, without taking the mutex.
    if (std::uint64_t now = counter.load(); now != seen) return now;
    std::unique_lock waiting(M().changedMutex);
    ++waiters;
    // The predicate is tested before sleeping and after each wake, so a change since the first
    // load is noticed and a spurious wake goes back to sleep.
    M().changed.wait_for(waiting, timeout, [&] { return counter.load() != seen; });
    --waiters;
    // After a timeout without a change this equals seen, which is how a caller tells the two
    // outcomes apart.
    return counter.load();
}

}  // namespace

std::uint64_t WaitForChange(std::uint64_t seen, std::chrono::milliseconds timeout) {
    return WaitOn(M().generation, M().changeWaiters, seen, timeout);
}

std::uint64_t WindowGeneration() {
    return M().windowGeneration.load();
}

std::uint64_t WaitForWindowChange(std::uint64_t seen, std::chrono::milliseconds timeout) {
    // Both kinds of wait share one mutex and condition variable; the separate counter keeps a
    // waiter asleep when only the other generation grew.
    return WaitOn(M().windowGeneration, M().windowWaiters, seen, timeout);
}

void NotifyWaiters() {
    // Both counters grow before the wake, since a woken waiter whose counter still equals seen
    // would sleep on.
    M().generation.fetch_add(1);
    M().windowGeneration.fetch_add(1);
    WakeChangeWaiters(true);
}

void SetScreenSize(int width, int height) {
    Lock lock;
    // A size that is not positive is ignored: the previous one stays and no change is announced.
    if (width <= 0 || height <= 0) return;
    M().screenWidth = width;
    M().screenHeight = height;
    Bump();
}

std::vector<std::string> TextHistory(HWND control) {
    Lock lock;
    const Window* w = Find(control);
    return w ? w->history.Texts() : std::vector<std::string>{};
}

bool Settled(HWND window) {
    Lock lock;
    const Window* w = Find(window);
    // A missing window gives false, whereas ThreadSettled gives true for a thread that has ended.
    return w && Idle(w->thread);
}

DWORD WindowThread(HWND window) {
    Lock lock;
    const Window* w = Find(window);
    return w ? w->thread->id : 0;
}

bool ThreadSettled(DWORD threadId) {
    // No thread (a window looked up after it was gone) is not a settled one: whose input it
    // was is unknown, and the thread may still be running what it was given.
    if (threadId == 0) return false;
    Lock lock;
    const ThreadState* t = ThreadById(threadId);
    if (!t || !t->alive) return true;
    if (t->loopDepth == 0) return t->inputPending == 0;  // left its loops; nothing waits
    return Idle(t);
}

bool Click(HWND button) {
    Lock lock;
    Window* b = Find(button);
    if (!b || b->kind != Kind::Control || b->windowClass != DLGCLASS_BUTTON || !TakesInput(b))
        return false;
    // The command is built now, while the lock keeps b valid; the closure carries just handles and
    // the id. Focus moves first, and the command then checks again, as the focus change may have
    // disabled or hidden the button.
    return QueueInput(button, [button, command = CommandInput(b->parent, b->id, button)] {
        TakeFocus(button);
        command();
    });
}

bool Type(HWND edit, const std::string& text) {
    Lock lock;
    Window* e = Find(edit);
    if (!e || e->kind != Kind::Control || e->windowClass != DLGCLASS_EDIT || !TakesInput(e))
        return false;
    return QueueInput(edit, [edit, text] {
        {
            // The lock is taken in two short scopes because TakeFocus must run without it. The
            // field is looked up again afterwards, since handlers of the focus change may have
            // destroyed it.
            Lock inner;
            if (!TakesInput(Find(edit))) return;
        }
        TakeFocus(edit);
        {
            Lock inner;
            if (Window* field = Find(edit)) {
                field->selectAll = false;
                // The caret goes to the end of the new text, 3 for "abc", and clearing selectAll
                // keeps a later typed letter from replacing it.
                field->caret = text.size();
            }
        }
        SetControlText(edit, text);
    });
}

bool CloseBox(HWND window) {
    Lock lock;
    Window* w = Find(window);
    if (!TakesInput(w) || w->kind == Kind::Control) return false;
    switch (w->kind) {
        case Kind::Dialog:
            // WS_CAPTION consists of two bits, so the whole mask is compared; a style with just
            // WS_BORDER would pass a plain nonzero test.
            if ((w->style & WS_CAPTION) != WS_CAPTION || !(w->style & WS_SYSMENU)) return false;
            return QueueInput(window, MessageInput(window, WM_CLOSE));
        case Kind::MessageBox:
            if ((w->boxType & MB_TYPEMASK) == MB_YESNO) return false;
            return QueueInput(window, AnswerInput(window, IDOK, std::nullopt));
        default:
            // Controls were refused above, so this is the folder browser, which closes as
            // cancelled with no path.
            return QueueInput(window, AnswerInput(window, IDCANCEL, std::nullopt));
    }
}

bool Activate(HWND window) {
    Lock lock;
    Window* w = Find(window);
    if (!TakesInput(w) || w->kind == Kind::Control) return false;
    // Unlike clicks and keys, activation is not queued: it takes effect during this call, on the
    // caller's thread.
    DeliverActivations(lock, SetActive(window));
    return true;
}

bool AnswerBox(HWND box, int buttonId) {
    Lock lock;
    Window* w = Find(box);
    if (!w || w->kind != Kind::MessageBox || !TakesInput(w) || !BoxAccepts(w, buttonId))
        return false;
    return QueueInput(box, AnswerInput(box, buttonId, std::nullopt));
}

bool AnswerBrowse(HWND browser, std::optional<std::string> machinePath) {
    Lock lock;
    Window* w = Find(browser);
    if (!w || w->kind != Kind::FolderBrowser || !TakesInput(w)) return false;
    // An empty path is refused rather than taken as a cancel; cancelling is expressed by nullopt,
    // which queues IDCANCEL, while a real path queues IDOK.
    if (machinePath && machinePath->empty()) return false;
    return QueueInput(browser, AnswerInput(browser, machinePath ? IDOK : IDCANCEL, machinePath));
}

void RequestPaint(HWND window) {
    Lock lock;
    Window* w = Find(window);
    // A control's request is passed to its dialog, which holds the pending flag; boxes and
    // browsers are ignored.
    if (w && w->kind == Kind::Control) w = Find(w->parent);
    if (!w || w->kind != Kind::Dialog) return;
    // The flag is set before the thread is signalled, so the thread finds it when it wakes.
    w->paintPending = true;
    Signal(w->thread);
    Bump();
}

}  // namespace pg::ui
