// Window state: texts, visibility, enabling, position and size, screen metrics.
#include "platform/ui/model.h"

namespace pg::ui::model {

// Answers the Win32 calls on window text, visibility, enabling, geometry and screen size from the
// shared model, not from real windows. An exported call takes a Lock, turns its handle into a
// Window with Find, and reads or changes the fields under that lock. Showing, hiding and disabling
// can move the activation: SetActive changes the active window and returns WM_ACTIVATE messages,
// which DeliverActivations sends as the last step, because the lock may be let go there and the
// Window pointer may no longer be good afterwards. Setting text goes through Send instead, so that
// the owner thread makes the change.
RECT FrameClient(DWORD style, int clientWidth, int clientHeight) {
    // A modal frame or caption is a 3-pixel dialog frame; a caption is 19 pixels high (an
    // 18-pixel bar and the line under it, SM_CYCAPTION of the standard scheme).
    int border = (style & (DS_MODALFRAME | WS_CAPTION)) ? 3 : ((style & WS_BORDER) ? 1 : 0);
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so both must be set before there is room
    // for a caption.
    int caption = (style & WS_CAPTION) == WS_CAPTION ? 19 : 0;
    // With a full caption and a 200 by 100 client area this gives left 3, top 22, right 203,
    // bottom 122.
    return RECT{border, border + caption, border + clientWidth, border + caption + clientHeight};
}

// The caller must pass the returned messages to DeliverActivations. A window already visible gets
// no new paint, stamp or event, but can still be made active.
std::vector<Activation> ShowLocked(Window* w, bool activate) {
    std::vector<Activation> messages;
    if (!w->visible) {
        w->visible = true;
        w->paintPending = true;
        // The highest stamp is the front, so a newly shown window goes above those stamped
        // earlier.
        w->zOrder = M().nextZ++;
        Signal(w->thread);
        if (w->kind == Kind::Dialog) QueueEvent({"open", {std::to_string(w->templateId), w->text}});
        Bump();
    }
    if (activate && w->enabled) messages = SetActive(w->hwnd);
    return messages;
}

std::vector<Activation> HideLocked(Window* w, bool reportHide) {
    if (!w->visible) return {};
    w->visible = false;
    if (reportHide && w->kind == Kind::Dialog)
        QueueEvent({"hide", {std::to_string(w->templateId)}});
    Bump();
    // Hiding a window that is not the active one leaves the activation alone.
    if (M().active == w->hwnd) return SetActive(NextActive(w));
    return {};
}

}  // namespace pg::ui::model

using namespace pg::ui::model;

extern "C" {

// Reads the stored text directly under the lock, without sending a message, so a caller on another
// thread does not wait for the owner.
int GetWindowTextA(HWND hwnd, LPSTR buffer, int maxCount) {
    Lock lock;
    Window* w = Find(hwnd);
    if (!w) {
        if (buffer && maxCount > 0) buffer[0] = '\0';
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return CopyText(w->text, buffer, maxCount);
}

int GetWindowTextLengthA(HWND hwnd) {
    Lock lock;
    Window* w = Find(hwnd);
    return w ? static_cast<int>(w->text.size()) : 0;
}

// Send releases the lock while the message runs, so the Window found here is only tested and not
// kept. The caller's text pointer can travel in lParam because Send does not return before the
// message is handled.
BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
    Lock lock;
    if (!Find(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // WM_SETTEXT: run by the owner thread, also when the caller is another thread.
    return Send(lock, hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE
                                                                                       : FALSE;
}

BOOL ShowWindow(HWND hwnd, int showCommand) {
    Lock lock;
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    // Taken before any change, since the result is the earlier state and not success.
    BOOL wasVisible = w->visible ? TRUE : FALSE;
    std::vector<Activation> messages;
    // A control only has its flag changed: activation, stacking stamps and the open and hide
    // events belong to top-level windows.
    if (w->kind == Kind::Control) {
        bool visible = showCommand != SW_HIDE;
        if (w->visible != visible) {
            w->visible = visible;
            Bump();
        }
        return wasVisible;
    }
    if (showCommand == SW_HIDE)
        messages = HideLocked(w, true);
    else
        messages = ShowLocked(w, showCommand != SW_SHOWMINNOACTIVE);
    DeliverActivations(lock, messages);
    return wasVisible;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    Lock lock;
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    // The result tells whether the window was disabled before the call, so TRUE after enabling
    // means that it really changed.
    BOOL wasDisabled = w->enabled ? FALSE : TRUE;
    bool enabled = enable != FALSE;
    if (w->enabled != enabled) {
        w->enabled = enabled;
        Bump();
        // A disabled window may not stay active, so the activation moves on. Enabling one does not
        // bring it back.
        if (!enabled && M().active == hwnd) DeliverActivations(lock, SetActive(NextActive(w)));
    }
    return wasDisabled;
}

BOOL IsWindow(HWND hwnd) {
    Lock lock;
    return Find(hwnd) ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
    Lock lock;
    Window* w = Find(hwnd);
    return w && w->enabled ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
    Lock lock;
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    // A control's own flag stays set while its dialog is hidden, so the parent is asked too.
    if (w->kind == Kind::Control) {
        Window* parent = Find(w->parent);
        return w->visible && parent && parent->visible ? TRUE : FALSE;
    }
    return w->visible ? TRUE : FALSE;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    Lock lock;
    Window* w = Find(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (!(flags & SWP_NOMOVE)) {
        w->x = x;
        w->y = y;
    }
    if (!(flags & SWP_NOSIZE)) {
        // The frame is the outer size less the client size, and it stays constant through a
        // resize. An outer width of 206 with a client width of 200 has a frame of 6: cx 306 gives
        // a client width of 300, while cx 2 is raised to 6 and leaves a client width of 0.
        int clientWidth = w->client.right - w->client.left;
        int clientHeight = w->client.bottom - w->client.top;
        int frameX = w->width - clientWidth;
        int frameY = w->height - clientHeight;
        w->width = cx < frameX ? frameX : cx;
        w->height = cy < frameY ? frameY : cy;
        w->client.right = w->client.left + (w->width - frameX);
        w->client.bottom = w->client.top + (w->height - frameY);
    }
    if (!(flags & SWP_NOZORDER) && w->kind != Kind::Control) {
        if (insertAfter == HWND_TOPMOST) {
            w->topmost = true;
            w->zOrder = M().nextZ++;
        } else if (insertAfter == HWND_NOTOPMOST) {
            w->topmost = false;
            w->zOrder = M().nextZ++;
        } else if (insertAfter == HWND_BOTTOM) {
            // Stamps are given out from 1 upwards, so 0 lies below any window that has been
            // stamped.
            w->zOrder = 0;
        } else if (insertAfter == HWND_TOP) {
            w->zOrder = M().nextZ++;
        } else if (Window* after = Find(insertAfter)) {
            w->zOrder = after->zOrder;  // just below: same place, older stamp wins the tie
        }
    }
    Bump();
    return TRUE;
}

// The stored client area is offset by the frame; callers get it moved to start at 0,0, so right
// and bottom are its width and height.
BOOL GetClientRect(HWND hwnd, LPRECT rect) {
    Lock lock;
    Window* w = Find(hwnd);
    if (!w || !rect) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *rect = RECT{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
    Lock lock;
    Window* w = Find(hwnd);
    if (!w || !rect) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    int left = w->x;
    int top = w->y;
    // A control's position is relative to its parent's client area. With the dialog at 100,50, its
    // client area at 3,22 and the control at 10,20, the screen position is 113,92.
    if (w->kind == Kind::Control) {
        if (Window* parent = Find(w->parent)) {
            left += parent->x + parent->client.left;
            top += parent->y + parent->client.top;
        }
    }
    *rect = RECT{left, top, left + w->width, top + w->height};
    return TRUE;
}

// The rectangle is ignored and the whole top-level window is marked, with a control passing the
// request to its dialog. Repeated calls before the paint merge into one flag.
BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL) {
    Lock lock;
    Window* w = Find(hwnd);
    if (w && w->kind == Kind::Control) w = Find(w->parent);
    if (!w) return FALSE;
    w->paintPending = true;
    // Wakes the owner thread, which may be asleep in its message loop and would otherwise not
    // notice the pending paint.
    Signal(w->thread);
    return TRUE;
}

int GetSystemMetrics(int index) {
    Lock lock;
    switch (index) {
        case SM_CXSCREEN:
            return M().screenWidth;
        case SM_CYSCREEN:
            return M().screenHeight;
        default:
            return 0;
    }
}

}  // extern "C"
