// Message queues and loops: one queue per thread, SendMessageA run by the window's owner,
// posted messages, the quit message, and the modal wait shared by dialogs, boxes and the
// folder browser.
#include <algorithm>
#include <cstring>

#include "platform/ui/model.h"

namespace pg::ui::model {
namespace {

// Runs one message sent to this thread by another; false when there is none.
bool RunSent(Lock& lock, ThreadState* self) {
    if (self->sent.empty()) return false;
    self->idle = false;
    std::shared_ptr<SentMessage> sent = self->sent.front();
    self->sent.pop_front();
    LRESULT result = DispatchLocked(lock, sent->hwnd, sent->message, sent->wParam, sent->lParam);
    sent->result = result;
    sent->done = true;
    if (sent->sender) Signal(sent->sender);
    Bump();
    return true;
}

// Runs one piece of host input; false when the front of the queue is not input.
bool RunInput(Lock& lock, ThreadState* self) {
    if (self->posted.empty() || !self->posted.front().input) return false;
    self->idle = false;
    std::function<void()> input = std::move(self->posted.front().input);
    self->posted.pop_front();
    // Counted as handled once it starts: a handler that opens a nested modal wait is settled
    // when that wait is idle.
    --self->inputPending;
    lock.unlock();
    input();
    lock.lock();
    Bump();
    return true;
}

bool IsOwnerDrawn(const Window* w) {
    return w && w->kind == Kind::Control && w->windowClass == DLGCLASS_STATIC &&
           (w->style & SS_TYPEMASK) == SS_OWNERDRAW;
}

// A window of this thread that waits for WM_PAINT; its flag is cleared. A dialog's paint
// repaints its owner-drawn controls after it.
HWND TakePaint(ThreadState* self) {
    for (auto& slot : M().slots) {
        Window* w = slot.get();
        if (!w || w->thread != self || !w->paintPending) continue;
        if (w->kind == Kind::Dialog) {
            w->paintPending = false;
            for (HWND child : w->children)
                if (Window* c = Find(child); IsOwnerDrawn(c)) c->paintPending = true;
            if (w->visible) return w->hwnd;
        } else if (IsOwnerDrawn(w)) {
            w->paintPending = false;
            const Window* dialog = Find(w->parent);
            if (w->visible && dialog && dialog->visible) return w->hwnd;
        }
    }
    return nullptr;
}

// An owner-drawn control's paint: its dialog draws it (WM_DRAWITEM) into a context of the
// control, whose drawing becomes the control's paint.
void DrawOwnerDrawn(Lock& lock, HWND control) {
    const Window* w = Find(control);
    if (!w) return;
    const HWND dialog = w->parent;
    const int id = w->id;
    const RECT area{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
    lock.unlock();
    if (HDC dc = GetDC(control)) {
        DRAWITEMSTRUCT item{
            ODT_STATIC, static_cast<UINT>(id), 0, ODA_DRAWENTIRE, 0, control, dc, area, 0};
        DispatchTo(dialog, WM_DRAWITEM, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&item));
        ReleaseDC(control, dc);
    }
    lock.lock();
}

void GoIdle(Lock& lock, ThreadState* self) {
    if (!self->idle) {
        self->idle = true;
        Bump();
    }
    lock.wait(self);
}

// The control saved for the dialog, when it is still one of its controls that can take the
// focus; forgotten either way.
HWND TakeSavedFocus(Window* dialog) {
    const HWND saved = dialog->savedFocus;
    dialog->savedFocus = nullptr;
    const Window* c = Find(saved);
    return c && c->parent == dialog->hwnd && c->visible && c->enabled ? saved : nullptr;
}

LRESULT DefDialog(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ACTIVATE: {
            // Deactivated: the focus is saved; activated: the saved focus comes back as it was.
            Lock lock;
            Window* w = Find(hwnd);
            if (!w) return 0;
            if (LOWORD(wParam) == WA_INACTIVE) {
                if (w->focus) w->savedFocus = w->focus;
            } else if (HWND saved = TakeSavedFocus(w)) {
                DeliverFocusNotes(lock, MoveFocus(w, saved, FocusBy::Return));
            }
            return 0;
        }
        case WM_SETFOCUS: {
            // The dialog passes its focus on: to the saved control, else to its first.
            Lock lock;
            Window* w = Find(hwnd);
            if (!w) return 0;
            HWND target = TakeSavedFocus(w);
            if (!target) target = FirstFocus(w);
            if (target) DeliverFocusNotes(lock, MoveFocus(w, target, FocusBy::Dialog));
            return 0;
        }
        case WM_CLOSE: {
            HWND cancel = GetDlgItem(hwnd, IDCANCEL);
            DispatchTo(hwnd, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(IDCANCEL), BN_CLICKED),
                       reinterpret_cast<LPARAM>(cancel));
            return 0;
        }
        case WM_SETTEXT: {
            Lock lock;
            Window* w = Find(hwnd);
            if (!w) return FALSE;
            w->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
            Bump();
            return TRUE;
        }
        case WM_GETTEXT: {
            Lock lock;
            Window* w = Find(hwnd);
            if (!w) return 0;
            return CopyText(w->text, reinterpret_cast<LPSTR>(lParam), static_cast<int>(wParam));
        }
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(GetStockObject(DEFAULT_GUI_FONT));
        case DM_GETDEFID: {
            Lock lock;
            Window* w = Find(hwnd);
            if (!w) return 0;
            return static_cast<LRESULT>(MAKEWPARAM(static_cast<WORD>(w->defId), DC_HASDEFID));
        }
        case DM_SETDEFID: {
            Lock lock;
            if (Window* w = Find(hwnd)) SetDefaultId(w, static_cast<int>(wParam));
            return TRUE;
        }
        case WM_NEXTDLGCTL: {
            // lParam nonzero: wParam is the control; else wParam zero is the next tab stop,
            // nonzero the previous one.
            Lock lock;
            Window* w = Find(hwnd);
            if (!w) return 0;
            HWND target =
                lParam ? reinterpret_cast<HWND>(wParam) : NextTabItem(w, w->focus, wParam != 0);
            if (target) DeliverFocusNotes(lock, MoveFocus(w, target, true));
            return 0;
        }
        default:
            return 0;
    }
}

// A control's own procedure, run with the lock held: it is the model's code, and a text
// change costs no second lock (an edit field's EN_CHANGE runs without it).
LRESULT ControlProc(Lock& lock, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SETTEXT:
            // A field given a text by the program has nothing selected and its caret at the
            // start.
            if (Window* w = Find(hwnd); w && w->windowClass == DLGCLASS_EDIT) {
                w->selectAll = false;
                w->caret = 0;
            }
            SetControlTextLocked(lock, hwnd, lParam ? reinterpret_cast<const char*>(lParam) : "");
            // An owner-drawn control is drawn again with its new text.
            if (Window* w = Find(hwnd); IsOwnerDrawn(w)) {
                w->paintPending = true;
                Signal(w->thread);
            }
            return TRUE;
        case WM_PAINT:
            if (IsOwnerDrawn(Find(hwnd))) DrawOwnerDrawn(lock, hwnd);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(GetStockObject(DEFAULT_GUI_FONT));
        case WM_GETTEXT: {
            Window* w = Find(hwnd);
            if (!w) return 0;
            return CopyText(w->text, reinterpret_cast<LPSTR>(lParam), static_cast<int>(wParam));
        }
        case BM_GETCHECK: {
            const Window* w = Find(hwnd);
            return w && w->checked ? static_cast<LRESULT>(BST_CHECKED) : BST_UNCHECKED;
        }
        case BM_SETCHECK: {
            // Only a radio button keeps a check state here; a push button ignores it.
            Window* w = Find(hwnd);
            if (w && w->windowClass == DLGCLASS_BUTTON && !IsPushButton(w))
                SetCheck(w, wParam == BST_CHECKED);
            return 0;
        }
        default:
            return 0;
    }
}

// A message sent by another thread to a control that the sender may run itself, with the
// lock held: the control's procedure is the model's own and calls nobody (an edit field
// reports to its dialog's procedure, which runs on the owner), and the owner sits idle in
// its loop with nothing queued, so it would run the message next and nothing else meanwhile.
// A worker that reports its progress then pays no hand-over to the owner and back.
bool RunsInPlace(const Window& w) {
    return w.kind == Kind::Control && w.windowClass != DLGCLASS_EDIT && Idle(w.thread);
}

LRESULT RunDialogProcedure(DLGPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    INT_PTR handled = proc ? proc(hwnd, message, wParam, lParam) : 0;
    if (handled) return handled;
    return DefDialog(hwnd, message, wParam, lParam);
}

// WM_ACTIVATE, and the focus that follows the activation. A dialog that is no longer active
// has lost the focus to the window that is; one that is active and has no focus after the
// message (its procedure handled it, so nothing was given back, or nothing had been saved)
// is given the focus itself, WM_SETFOCUS, which it passes on to a control.
LRESULT RunActivate(DLGPROC proc, HWND hwnd, WPARAM wParam, LPARAM lParam) {
    const LRESULT result = RunDialogProcedure(proc, hwnd, WM_ACTIVATE, wParam, lParam);
    bool setFocus = false;
    {
        Lock lock;
        Window* w = Find(hwnd);
        if (!w) return result;
        if (M().active != hwnd)
            DeliverFocusNotes(lock, FocusLeaves(w));
        else
            setFocus = LOWORD(wParam) != WA_INACTIVE && !w->focus;
    }
    if (setFocus) RunDialogProcedure(proc, hwnd, WM_SETFOCUS, 0, 0);
    return result;
}

// The procedure of a top-level window with its default handling; without the lock.
LRESULT RunProcedure(Kind kind, DLGPROC proc, HWND hwnd, UINT message, WPARAM wParam,
                     LPARAM lParam) {
    if (kind != Kind::Dialog) return 0;  // boxes and the browser are the model's own
    if (message == WM_ACTIVATE) return RunActivate(proc, hwnd, wParam, lParam);
    return RunDialogProcedure(proc, hwnd, message, wParam, lParam);
}

}  // namespace

bool Idle(const ThreadState* t) {
    return t && t->alive && t->loopDepth > 0 && t->idle && t->sent.empty() && t->posted.empty() &&
           t->inputPending == 0;
}

int CopyText(const std::string& text, LPSTR buffer, int maxCount) {
    if (!buffer || maxCount <= 0) return 0;
    std::size_t count = std::min(text.size(), static_cast<std::size_t>(maxCount - 1));
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
    return static_cast<int>(count);
}

LRESULT DispatchTo(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Kind kind;
    DLGPROC proc;
    {
        Lock lock;
        Window* w = Find(hwnd);
        if (!w || w->thread != Self()) return 0;
        if (w->kind == Kind::Control) return ControlProc(lock, hwnd, message, wParam, lParam);
        kind = w->kind;
        proc = w->proc;
    }
    return RunProcedure(kind, proc, hwnd, message, wParam, lParam);
}

LRESULT DispatchLocked(Lock& lock, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(hwnd);
    if (!w || w->thread != Self()) return 0;
    if (w->kind == Kind::Control) {
        LRESULT result = ControlProc(lock, hwnd, message, wParam, lParam);
        lock.flush();  // what the message made known is out before the message counts as done
        return result;
    }
    const Kind kind = w->kind;
    const DLGPROC proc = w->proc;
    lock.unlock();
    LRESULT result = RunProcedure(kind, proc, hwnd, message, wParam, lParam);
    lock.lock();
    return result;
}

LRESULT Send(Lock& lock, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(hwnd);
    if (!w) return 0;
    ThreadState* self = Self();
    if (w->thread == self) return DispatchLocked(lock, hwnd, message, wParam, lParam);
    if (!w->thread->alive) return 0;
    if (RunsInPlace(*w)) {
        LRESULT result = ControlProc(lock, hwnd, message, wParam, lParam);
        lock.flush();
        return result;
    }
    auto sent = std::make_shared<SentMessage>();
    sent->hwnd = hwnd;
    sent->message = message;
    sent->wParam = wParam;
    sent->lParam = lParam;
    sent->sender = self;
    w->thread->sent.push_back(sent);
    Signal(w->thread);
    Bump();
    // While waiting, messages sent to this thread's own windows still run: no deadlock when
    // the owner sends back.
    while (!sent->done) {
        if (RunSent(lock, self)) continue;
        lock.wait(self);
    }
    return sent->result;
}

void Notify(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(hwnd);
    if (!w || !w->thread->alive) return;
    auto sent = std::make_shared<SentMessage>();
    sent->hwnd = hwnd;
    sent->message = message;
    sent->wParam = wParam;
    sent->lParam = lParam;
    w->thread->sent.push_back(sent);
    Signal(w->thread);
    Bump();
}

bool QueueInput(HWND hwnd, std::function<void()> input) {
    Window* w = Find(hwnd);
    if (!w || !w->thread->alive) return false;
    Posted posted;
    posted.msg.hwnd = hwnd;
    posted.input = std::move(input);
    w->thread->posted.push_back(std::move(posted));
    ++w->thread->inputPending;
    Signal(w->thread);
    Bump();
    return true;
}

bool ModalLoop(Lock& lock, const std::function<bool()>& done) {
    ThreadState* self = Self();
    ++self->loopDepth;
    bool result;
    for (;;) {
        if (done()) {
            result = true;
            break;
        }
        if (RunSent(lock, self) || RunInput(lock, self)) continue;
        if (!self->posted.empty()) {
            self->idle = false;
            MSG msg = self->posted.front().msg;
            self->posted.pop_front();
            lock.unlock();
            DispatchMessageA(&msg);
            lock.lock();
            continue;
        }
        if (self->quitPending) {
            result = false;  // the quit stays pending: posted again for the enclosing loop
            break;
        }
        if (HWND paint = TakePaint(self)) {
            self->idle = false;
            DispatchLocked(lock, paint, WM_PAINT, 0, 0);
            continue;
        }
        GoIdle(lock, self);
    }
    self->idle = false;
    --self->loopDepth;
    Bump();
    return result;
}

void SetControlTextLocked(Lock& lock, HWND control, const std::string& text) {
    Window* w = Find(control);
    if (!w) return;
    w->text = text;
    w->history.Add(text);
    // An edit field reports every change of its text, whoever made it: EN_UPDATE once it holds
    // the new text and before it is drawn, EN_CHANGE after.
    const bool edit = w->windowClass == DLGCLASS_EDIT;
    const HWND parent = w->parent;
    const int id = w->id;
    if (edit) {
        DispatchLocked(lock, parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), EN_UPDATE),
                       reinterpret_cast<LPARAM>(control));
        w = Find(control);
        if (!w) return;
    }
    if (EventsWanted())
        QueueEvent({"text", {std::to_string(TemplateIdOf(w)), std::to_string(id), text}});
    BumpContent();
    if (edit)
        DispatchLocked(lock, parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), EN_CHANGE),
                       reinterpret_cast<LPARAM>(control));
}

void SetControlText(HWND control, const std::string& text) {
    Lock lock;
    SetControlTextLocked(lock, control, text);
}

}  // namespace pg::ui::model

using namespace pg::ui::model;

extern "C" {

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Lock lock;
    if (hwnd == HWND_BROADCAST) {
        std::vector<HWND> targets;
        for (auto& slot : M().slots)
            if (slot && slot->kind == Kind::Dialog) targets.push_back(slot->hwnd);
        for (HWND target : targets) Send(lock, target, message, wParam, lParam);
        return TRUE;
    }
    if (!Find(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return Send(lock, hwnd, message, wParam, lParam);
}

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Lock lock;
    std::vector<Window*> targets;
    ThreadState* thread = nullptr;
    if (hwnd == HWND_BROADCAST) {
        for (auto& slot : M().slots)
            if (slot && slot->kind == Kind::Dialog) targets.push_back(slot.get());
    } else if (hwnd == nullptr) {
        thread = Self();
    } else if (Window* w = Find(hwnd)) {
        targets.push_back(w);
    } else {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    auto post = [&](ThreadState* t, HWND target) {
        Posted posted;
        posted.msg = MSG{target, message, wParam, lParam, 0, {0, 0}};
        t->posted.push_back(std::move(posted));
        Signal(t);
    };
    if (thread) post(thread, nullptr);
    for (Window* w : targets)
        if (w->thread->alive) post(w->thread, w->hwnd);
    return TRUE;
}

void PostQuitMessage(int exitCode) {
    Lock lock;
    ThreadState* self = Self();
    self->quitPending = true;
    self->quitCode = exitCode;
    Bump();
}

BOOL GetMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax) {
    if (!msg) return -1;
    Lock lock;
    ThreadState* self = Self();
    ++self->loopDepth;
    auto wanted = [&](const MSG& m) {
        if (window && m.hwnd != window) return false;
        if (filterMin == 0 && filterMax == 0) return true;
        return m.message >= filterMin && m.message <= filterMax;
    };
    BOOL result;
    for (;;) {
        if (RunSent(lock, self) || RunInput(lock, self)) continue;
        auto it = std::find_if(self->posted.begin(), self->posted.end(),
                               [&](const Posted& p) { return !p.input && wanted(p.msg); });
        if (it != self->posted.end()) {
            *msg = it->msg;
            self->posted.erase(it);
            result = msg->message != WM_QUIT;
            break;
        }
        if (self->quitPending) {
            self->quitPending = false;
            *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(self->quitCode), 0, 0, {0, 0}};
            result = FALSE;
            break;
        }
        if (HWND paint = TakePaint(self)) {
            *msg = MSG{paint, WM_PAINT, 0, 0, 0, {0, 0}};
            result = TRUE;
            break;
        }
        GoIdle(lock, self);
    }
    self->idle = false;
    --self->loopDepth;
    Bump();
    return result;
}

BOOL TranslateMessage(const MSG*) {
    return FALSE;
}  // no key messages are ever posted

LRESULT DispatchMessageA(const MSG* msg) {
    if (!msg || !msg->hwnd) return 0;
    return DispatchTo(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

}  // extern "C"
