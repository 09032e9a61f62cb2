// Modal dialogs from the program's resource table: creation from a template, the modal
// wait, EndDialog, and control lookup.
#include "platform/ui/model.h"

namespace pg::ui::model {
namespace {

const DLGTEMPLATEDEF* FindTemplate(const RESOURCE_TABLE* table, LPCSTR name) {
    if (!table || !name || !IS_INTRESOURCE(name) || !table->dialogs) return nullptr;
    auto id = static_cast<WORD>(reinterpret_cast<UINT_PTR>(name));
    for (int i = 0; i < table->dialogCount; ++i)
        if (table->dialogs[i].id == id) return &table->dialogs[i];
    return nullptr;
}

// The art of an icon in the table, or null.
const ICONDEF* IconIn(const RESOURCE_TABLE* table, int id) {
    if (!table || !table->icons) return nullptr;
    for (int i = 0; i < table->iconCount; ++i)
        if (table->icons[i].id == id) return &table->icons[i];
    return nullptr;
}

// The control's client area inside its own rect: a sunken edge takes one pixel each side.
RECT ControlClient(DWORD style, int width, int height) {
    int edge = (style & SS_SUNKEN) ? 1 : 0;
    RECT client{edge, edge, width - edge, height - edge};
    if (client.right < client.left) client.right = client.left;
    if (client.bottom < client.top) client.bottom = client.top;
    return client;
}

void CreateControls(Window* dialog, const DLGTEMPLATEDEF& tmpl) {
    for (int i = 0; i < tmpl.itemCount; ++i) {
        const DLGITEMDEF& item = tmpl.items[i];
        Window* c = Create(Kind::Control);
        if (!c) return;
        c->thread = dialog->thread;
        c->parent = dialog->hwnd;
        c->resources = dialog->resources;
        c->id = item.id;
        c->windowClass = item.windowClass;
        c->style = item.style | WS_CHILD | WS_VISIBLE;
        // What the dialog manager makes of a control: it tells its parent nothing of its
        // own making, a bordered edit field gets the sunken client edge of the 3-D look in
        // place of its flat border, and a sunken static gets the static edge.
        c->exStyle = WS_EX_NOPARENTNOTIFY;
        if (item.windowClass == DLGCLASS_EDIT && (item.style & WS_BORDER)) {
            c->style &= ~WS_BORDER;
            c->exStyle |= WS_EX_CLIENTEDGE;
        }
        if (item.windowClass == DLGCLASS_STATIC && (item.style & SS_SUNKEN))
            c->exStyle |= WS_EX_STATICEDGE;
        c->text = item.text ? item.text : "";
        c->history.Add(c->text);
        c->x = DluX(item.x);
        c->y = DluY(item.y);
        c->width = DluX(item.cx);
        c->height = DluY(item.cy);
        c->visible = true;
        c->enabled = !(item.style & WS_DISABLED);
        c->iconId = (item.windowClass == DLGCLASS_STATIC && (item.style & SS_TYPEMASK) == SS_ICON)
                        ? item.iconId
                        : 0;
        // An icon control takes the size of its icon; the template's width and height count
        // only when the icon is not there.
        if (const ICONDEF* icon = c->iconId ? IconIn(dialog->resources, c->iconId) : nullptr) {
            c->width = icon->width;
            c->height = icon->height;
        }
        c->client = ControlClient(item.style, c->width, c->height);
        dialog->children.push_back(c->hwnd);
    }
    TakeTemplateDefault(dialog);
}

// The dialog window and its controls from the template, placed, not yet shown; null when
// the handle table is full.
Window* MakeDialog(const RESOURCE_TABLE* table, const DLGTEMPLATEDEF& tmpl, Window* owner,
                   DLGPROC dialogFunc) {
    Window* d = Create(Kind::Dialog);
    if (!d) return nullptr;
    d->thread = Self();
    d->owner = owner ? owner->hwnd : nullptr;
    d->resources = table;
    d->templateId = tmpl.id;
    d->proc = dialogFunc;
    d->text = tmpl.caption ? tmpl.caption : "";
    // What the dialog manager adds to every dialog it makes: a top-level window clips its
    // siblings, dialogs have the 3-D look, and a modal frame is a raised dialog frame.
    d->style = tmpl.style | WS_CLIPSIBLINGS | DS_3DLOOK;
    d->exStyle = tmpl.exStyle | WS_EX_CONTROLPARENT;
    if (tmpl.style & DS_MODALFRAME) d->exStyle |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
    d->topmost = (tmpl.exStyle & WS_EX_TOPMOST) != 0;
    d->client = FrameClient(tmpl.style, DluX(tmpl.cx), DluY(tmpl.cy));
    d->width = d->client.right + d->client.left;
    d->height = d->client.bottom + d->client.left;
    // A template's position is relative to the owner's client area, else to the screen.
    d->x = DluX(tmpl.x);
    d->y = DluY(tmpl.y);
    if (owner) {
        d->x += owner->x + owner->client.left;
        d->y += owner->y + owner->client.top;
    }
    CreateControls(d, tmpl);
    return d;
}

// WM_INITDIALOG. Unless the procedure put the focus somewhere itself, it goes to the first
// control that Tab visits: what answering TRUE asks for, and what the activation of a dialog
// without a focus gives it; in a dialog without a tab stop, to its first control that is shown
// and enabled, a text too (a page of texts alone still has a focus for the arrow keys). It is a
// plain focus: no button becomes the default by it.
void InitDialog(Lock& lock, HWND hwnd, LPARAM initParam) {
    lock.unlock();
    DispatchTo(hwnd, WM_INITDIALOG, 0, initParam);
    lock.lock();
    Window* w = Find(hwnd);
    if (!w || w->focus) return;
    if (HWND first = FirstFocus(w)) DeliverFocusNotes(lock, MoveFocus(w, first, false));
}

// After the modal wait: the end event unless EndDialog gave it, hidden, WM_DESTROY, gone.
INT_PTR TearDown(Lock& lock, HWND hwnd) {
    Window* w = Find(hwnd);
    if (!w) return 0;
    const INT_PTR result = w->ended ? w->result : 0;
    if (!w->endReported) {
        w->endReported = true;
        QueueEvent({"end", {std::to_string(w->templateId), std::to_string(result)}});
    }
    DeliverActivations(lock, HideLocked(w, false));
    lock.unlock();
    DispatchTo(hwnd, WM_DESTROY, 0, 0);
    lock.lock();
    Destroy(Find(hwnd));
    return result;
}

}  // namespace
}  // namespace pg::ui::model

using namespace pg::ui::model;

extern "C" {

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC dialogFunc,
                        LPARAM initParam) {
    const auto* table = reinterpret_cast<const RESOURCE_TABLE*>(instance);
    const DLGTEMPLATEDEF* tmpl = FindTemplate(table, templateName);
    if (!tmpl) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return -1;
    }
    Lock lock;
    Window* ownerWindow = nullptr;
    if (owner) {
        ownerWindow = Find(owner);
        if (!ownerWindow || ownerWindow->kind == Kind::Control) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return -1;
        }
    }
    Window* d = MakeDialog(table, *tmpl, ownerWindow, dialogFunc);
    if (!d) return -1;
    const HWND hwnd = d->hwnd;
    // The owner takes no input while the dialog is up.
    bool ownerDisabled = false;
    if (ownerWindow && ownerWindow->enabled) {
        ownerWindow->enabled = false;
        ownerDisabled = true;
        if (M().active == owner) DeliverActivations(lock, SetActive(nullptr));
    }
    Bump();

    InitDialog(lock, hwnd, initParam);
    // A modal dialog is shown whatever its template says, unless it was ended already.
    if (Window* w = Find(hwnd); w && !w->ended) DeliverActivations(lock, ShowLocked(w, true));
    ModalLoop(lock, [hwnd] {
        Window* w = Find(hwnd);
        return !w || w->ended;
    });
    const INT_PTR result = TearDown(lock, hwnd);

    if (Window* o = Find(owner); o && ownerDisabled) {
        o->enabled = true;
        Bump();
        if (o->visible && M().active != owner) DeliverActivations(lock, SetActive(owner));
    }
    return result;
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
    Lock lock;
    Window* w = Find(dialog);
    if (!w || w->kind != Kind::Dialog) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (w->ended) return TRUE;  // the first result stands
    w->ended = true;
    w->result = result;
    w->endReported = true;
    QueueEvent({"end", {std::to_string(w->templateId), std::to_string(result)}});
    Signal(w->thread);
    Bump();
    // The dialog disappears at once; its wait returns when the running handler returns.
    DeliverActivations(lock, HideLocked(w, false));
    return TRUE;
}

HWND GetDlgItem(HWND dialog, int id) {
    Lock lock;
    Window* w = Find(dialog);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    for (HWND child : w->children)
        if (Window* c = Find(child); c && c->id == id) return child;
    return nullptr;
}

int GetDlgCtrlID(HWND control) {
    Lock lock;
    Window* w = Find(control);
    return w && w->kind == Kind::Control ? w->id : 0;
}

}  // extern "C"
