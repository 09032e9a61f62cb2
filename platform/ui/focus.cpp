// The keyboard focus of a dialog and its default push button, kept as the dialog manager
// keeps them: the focus moves by Tab, Shift+Tab, the arrow keys, a click or a mnemonic; a
// push button that the keyboard moves the focus to is drawn as the default and Enter presses
// it; when the focus moves on to anything else, the DM_GETDEFID button is the default again.
#include <algorithm>

#include "platform/ui/model.h"

namespace pg::ui::model {
namespace {

bool Visits(const Window* c) {
    return c && c->visible && c->enabled;
}

// Draws 'button' as the default (null: none) and every other push button plain.
void DrawDefault(Window* dialog, HWND button) {
    for (HWND child : dialog->children) {
        Window* c = Find(child);
        if (!IsPushButton(c)) continue;
        const bool wanted = child == button;
        c->isDefault = wanted;
        c->style = (c->style & ~BS_TYPEMASK) | (wanted ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    }
}

HWND ChildWithId(const Window* dialog, int id) {
    for (HWND child : dialog->children)
        if (const Window* c = Find(child); c && c->id == id) return child;
    return nullptr;
}

// The index of 'from' among the children, or -1.
int IndexOf(const Window* dialog, HWND from) {
    auto it = std::find(dialog->children.begin(), dialog->children.end(), from);
    return it == dialog->children.end() ? -1 : static_cast<int>(it - dialog->children.begin());
}

// Walks the children from 'start' (exclusive) in one direction, wrapping, over [begin, end),
// and returns the first that 'accept' takes (possibly 'start' itself, last).
template <typename Accept>
HWND Walk(const Window* dialog, int start, int begin, int end, bool previous, Accept accept) {
    const int count = end - begin;
    if (count <= 0) return nullptr;
    int i = start < begin || start >= end ? (previous ? begin : end - 1) : start;
    for (int step = 0; step < count; ++step) {
        i = previous ? (i - 1 < begin ? end - 1 : i - 1) : (i + 1 >= end ? begin : i + 1);
        const Window* c = Find(dialog->children[static_cast<std::size_t>(i)]);
        if (accept(c)) return c->hwnd;
    }
    return nullptr;
}

}  // namespace

bool IsPushButton(const Window* c) {
    if (!c || c->kind != Kind::Control || c->windowClass != DLGCLASS_BUTTON) return false;
    const DWORD type = c->style & BS_TYPEMASK;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

void TakeTemplateDefault(Window* dialog) {
    HWND last = nullptr;
    for (HWND child : dialog->children)
        if (Window* c = Find(child);
            IsPushButton(c) && (c->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            last = child;
    // Each default button made demotes the one before it: the last one stands.
    dialog->defId = last ? Find(last)->id : IDOK;
    DrawDefault(dialog, last);
}

void SetDefaultId(Window* dialog, int id) {
    dialog->defId = id;
    // With the focus on a push button that one stays the drawn default.
    if (IsPushButton(Find(dialog->focus))) return;
    HWND button = ChildWithId(dialog, id);
    DrawDefault(dialog, IsPushButton(Find(button)) ? button : nullptr);
    Bump();
}

HWND NextTabItem(const Window* dialog, HWND from, bool previous) {
    const int count = static_cast<int>(dialog->children.size());
    return Walk(dialog, IndexOf(dialog, from), 0, count, previous,
                [](const Window* c) { return Visits(c) && (c->style & WS_TABSTOP); });
}

namespace {

// The indexes of from's group in the order the arrow keys walk it forward, starting with the
// group's first control.
std::vector<int> GroupOf(const Window* dialog, int index) {
    const int count = static_cast<int>(dialog->children.size());
    auto starts = [&](int i) {
        return (Find(dialog->children[static_cast<std::size_t>(i)])->style & WS_GROUP) != 0;
    };
    int begin = index;
    for (int step = 0; step < count && !starts(begin); ++step) begin = (begin + count - 1) % count;
    std::vector<int> group{begin};
    for (int i = (begin + 1) % count; i != begin && !starts(i); i = (i + 1) % count)
        group.push_back(i);
    return group;
}

}  // namespace

HWND NextGroupItem(const Window* dialog, HWND from, bool previous) {
    const int index = IndexOf(dialog, from);
    if (index < 0) return nullptr;
    const std::vector<int> group = GroupOf(dialog, index);
    const int size = static_cast<int>(group.size());
    const int at = static_cast<int>(std::find(group.begin(), group.end(), index) - group.begin());
    for (int step = 1; step <= size; ++step) {
        const int i =
            group[static_cast<std::size_t>((previous ? at - step + size * 2 : at + step) % size)];
        const Window* c = Find(dialog->children[static_cast<std::size_t>(i)]);
        if (Visits(c)) return c->hwnd;
    }
    return nullptr;
}

bool IsAutoRadio(const Window* c) {
    return c && c->kind == Kind::Control && c->windowClass == DLGCLASS_BUTTON &&
           (c->style & BS_TYPEMASK) == BS_AUTORADIOBUTTON;
}

void SetCheck(Window* button, bool checked) {
    button->checked = checked;
    if (IsAutoRadio(button))
        button->style = checked ? button->style | WS_TABSTOP : button->style & ~WS_TABSTOP;
    Bump();
}

void CheckAutoRadio(Window* dialog, HWND button) {
    const int index = IndexOf(dialog, button);
    if (index < 0 || !IsAutoRadio(Find(button))) return;
    for (int i : GroupOf(dialog, index)) {
        Window* c = Find(dialog->children[static_cast<std::size_t>(i)]);
        if (IsAutoRadio(c) && c->hwnd != button) SetCheck(c, false);
    }
    SetCheck(Find(button), true);
}

HWND FirstFocus(const Window* dialog) {
    HWND first = NextTabItem(dialog, nullptr, false);
    for (auto it = dialog->children.begin(); !first && it != dialog->children.end(); ++it)
        if (Visits(Find(*it))) first = *it;
    return first;
}

std::vector<FocusNote> FocusLeaves(Window* dialog) {
    std::vector<FocusNote> notes;
    const HWND old = dialog->focus;
    if (!old) return notes;
    dialog->focus = nullptr;
    // The field keeps its selection for when the focus comes back.
    if (const Window* o = Find(old); o && o->windowClass == DLGCLASS_EDIT)
        notes.push_back({dialog->hwnd, o->id, EN_KILLFOCUS, old});
    Bump();
    return notes;
}

std::vector<FocusNote> MoveFocus(Window* dialog, HWND control, FocusBy by) {
    std::vector<FocusNote> notes;
    Window* target = Find(control);
    if (!target || target->parent != dialog->hwnd) return notes;
    if (by == FocusBy::Navigation) {
        HWND fallback = ChildWithId(dialog, dialog->defId);
        DrawDefault(dialog, IsPushButton(target)           ? control
                            : IsPushButton(Find(fallback)) ? fallback
                                                           : nullptr);
    }
    const HWND old = dialog->focus;
    if (old != control) {
        if (Window* o = Find(old); o && o->windowClass == DLGCLASS_EDIT)
            notes.push_back({dialog->hwnd, o->id, EN_KILLFOCUS, old});
        dialog->focus = control;
        if (target->windowClass == DLGCLASS_EDIT)
            notes.push_back({dialog->hwnd, target->id, EN_SETFOCUS, control});
    }
    // The dialog manager selects an edit field's text when the keyboard brings the focus, and
    // when the dialog takes the focus itself; a click or SetFocus puts the caret there.
    if (target->windowClass == DLGCLASS_EDIT && by != FocusBy::Return) {
        target->selectAll = by == FocusBy::Navigation || by == FocusBy::Dialog;
        if (target->selectAll) ++target->selectSerial;
        target->caret = target->text.size();
    }
    Bump();
    return notes;
}

void DeliverFocusNotes(Lock& lock, const std::vector<FocusNote>& notes) {
    for (const FocusNote& n : notes)
        DispatchLocked(lock, n.dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(n.id), n.code),
                       reinterpret_cast<LPARAM>(n.control));
}

}  // namespace pg::ui::model

using namespace pg::ui::model;

extern "C" {

HWND GetFocus() {
    Lock lock;
    ThreadState* self = Self();
    const Window* active = Find(M().active);
    if (active && active->thread == self && active->kind == Kind::Dialog) return active->focus;
    // Else the topmost dialog of this thread that holds a focus (one still being made
    // has not been placed in the z-order yet).
    const Window* best = nullptr;
    for (auto& slot : M().slots) {
        const Window* w = slot.get();
        if (w && w->kind == Kind::Dialog && w->thread == self && w->focus &&
            (!best || w->zOrder >= best->zOrder))
            best = w;
    }
    return best ? best->focus : nullptr;
}

HWND SetFocus(HWND window) {
    Lock lock;
    Window* c = Find(window);
    if (!c || c->kind != Kind::Control || c->thread != Self()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    Window* dialog = Find(c->parent);
    if (!dialog) return nullptr;
    const HWND old = dialog->focus;
    DeliverFocusNotes(lock, MoveFocus(dialog, window, false));
    return old;
}

}  // extern "C"
