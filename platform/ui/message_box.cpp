// MessageBoxA: a modal window of the model, answered by the view or the scripted user.
#include "platform/ui/model.h"

namespace pg::ui::model {
namespace {

// Names the answer for the "box" event; 0, the result of a box closed without an answer, comes out
// as "none".
const char* ButtonName(int id) {
    switch (id) {
        case IDOK:
            return "OK";
        case IDYES:
            return "Yes";
        case IDNO:
            return "No";
        default:
            return "none";
    }
}

}  // namespace
}  // namespace pg::ui::model

using namespace pg::ui::model;

extern "C" {

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    std::string boxText = text ? text : "";
    std::string boxCaption = caption ? caption : "Error";
    Lock lock;
    ThreadState* self = Self();
    // A pending quit closes the box before it is shown; the quit stays pending.
    if (self->quitPending) {
        QueueEvent({"box", {boxCaption, boxText, "none"}});
        return 0;
    }
    Window* ownerWindow = owner ? Find(owner) : nullptr;
    // A control cannot own a box; a null owner is fine and leaves nothing to disable.
    if (owner && (!ownerWindow || ownerWindow->kind == Kind::Control)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    Window* box = Create(Kind::MessageBox);
    if (!box) return 0;
    HWND hwnd = box->hwnd;
    box->thread = self;
    box->owner = owner;
    box->text = boxCaption;
    box->boxText = boxText;
    box->boxType = type;
    box->boxFocus = (type & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
    box->style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    box->topmost = ownerWindow ? ownerWindow->topmost : false;
    int clientWidth = 360;
    int clientHeight = 100;
    box->client = FrameClient(box->style, clientWidth, clientHeight);
    // The client's left offset stands in for the right and bottom borders too.
    box->width = box->client.right + box->client.left;
    box->height = box->client.bottom + box->client.left;
    box->x = (M().screenWidth - box->width) / 2;
    box->y = (M().screenHeight - box->height) / 2;
    // Remembers whether this call did the disabling, so that an owner already disabled stays so
    // afterwards.
    bool ownerDisabled = false;
    if (ownerWindow && ownerWindow->enabled) {
        ownerWindow->enabled = false;
        ownerDisabled = true;
    }
    DeliverActivations(lock, ShowLocked(box, true));

    // Delivering activations can let go of the lock, so from here the box is looked up by handle.
    // The wait also ends if the box is gone, and returns false on a pending quit, which leaves the
    // result 0.
    bool answered = ModalLoop(lock, [hwnd] {
        Window* w = Find(hwnd);
        return !w || w->answered;
    });
    int result = 0;
    if (Window* w = Find(hwnd)) {
        if (answered && w->answered) result = w->answer;
        DeliverActivations(lock, HideLocked(w, false));
        // Looked up again because a dialog procedure may have run meanwhile; Destroy accepts null.
        Destroy(Find(hwnd));
    }
    QueueEvent({"box", {boxCaption, boxText, ButtonName(result)}});
    if (Window* o = Find(owner); o && ownerDisabled) {
        o->enabled = true;
        Bump();
        // NextActive passes over a disabled owner, so another window may be active by now.
        if (o->visible && M().active != owner) DeliverActivations(lock, SetActive(owner));
    }
    return result;
}

}  // extern "C"
