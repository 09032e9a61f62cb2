// Keys as a person presses them, turned into what the dialog manager makes of them: each is
// queued to the window's own thread and decided there, against the focus and the default
// push button the window has when the key is handled.
#include <algorithm>
#include <cctype>

#include "platform/ui/host.h"
#include "platform/ui/input.h"
#include "platform/ui/model.h"

namespace pg::ui {
namespace {

using namespace model;

// With the lock held: sends the command of 'control' (or of 'id' without one) to the dialog,
// letting go of the lock meanwhile. An auto radio button checks itself first.
void Press(Lock& lock, HWND dialog, int id, HWND control) {
    if (Window* d = Find(dialog); d && IsAutoRadio(Find(control))) CheckAutoRadio(d, control);
    lock.unlock();
    DispatchTo(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
               reinterpret_cast<LPARAM>(control));
    lock.lock();
}

void Navigate(Lock& lock, Window* dialog, HWND target) {
    if (target) DeliverFocusNotes(lock, MoveFocus(dialog, target, true));
}

bool IsEdit(const Window* c) {
    return c && c->windowClass == DLGCLASS_EDIT;
}

bool IsButton(const Window* c) {
    return c && c->windowClass == DLGCLASS_BUTTON;
}

HWND ChildWithId(const Window* dialog, int id) {
    for (HWND child : dialog->children)
        if (const Window* c = Find(child); c && c->id == id) return child;
    return nullptr;
}

// A character typed into an edit field: it replaces a text that the keyboard selected when
// it brought the focus, else it goes in at the caret, which moves on past it.
void TypeInto(Lock& lock, Window* edit, char character) {
    std::string text = edit->text;
    if (edit->selectAll) text.clear();
    const std::size_t at = std::min(edit->caret, text.size());
    text.insert(at, 1, character);
    edit->selectAll = false;
    edit->caret = at + 1;
    SetControlTextLocked(lock, edit->hwnd, text);
}

// The arrow keys in an edit field of one line: Left and Up move the caret one character back,
// Right and Down one on, from where it is (after a selected text, at its end), which ends the
// selection.
void MoveCaret(Window* edit, bool back) {
    const std::size_t size = edit->text.size();
    const std::size_t from = std::min(edit->caret, size);
    edit->caret = back ? (from == 0 ? 0 : from - 1) : std::min(from + 1, size);
    edit->selectAll = false;
    Bump();
}

void Enter(Lock& lock, Window* dialog) {
    const HWND hwnd = dialog->hwnd;
    if (const Window* focus = Find(dialog->focus); IsPushButton(focus) && focus->isDefault) {
        Press(lock, hwnd, focus->id, focus->hwnd);
        return;
    }
    const int id = dialog->defId;
    const HWND button = ChildWithId(dialog, id);
    if (const Window* b = Find(button); b && !b->enabled) return;
    Press(lock, hwnd, id, button);
}

void DialogKey(Lock& lock, Window* dialog, Key key) {
    const HWND hwnd = dialog->hwnd;
    Window* focus = Find(dialog->focus);
    switch (key) {
        case Key::Enter:
            Enter(lock, dialog);
            return;
        case Key::Escape: {
            const HWND cancel = ChildWithId(dialog, IDCANCEL);
            if (cancel && !TakesInput(Find(cancel))) return;
            Press(lock, hwnd, IDCANCEL, cancel);
            return;
        }
        case Key::AltF4:
            lock.unlock();
            DispatchTo(hwnd, WM_CLOSE, 0, 0);
            lock.lock();
            return;
        case Key::Tab:
        case Key::ShiftTab:
            Navigate(lock, dialog, NextTabItem(dialog, dialog->focus, key == Key::ShiftTab));
            return;
        case Key::Left:
        case Key::Right:
        case Key::Up:
        case Key::Down: {
            if (!focus) return;
            if (IsEdit(focus)) {
                MoveCaret(focus, key == Key::Left || key == Key::Up);
                return;
            }
            const HWND target =
                NextGroupItem(dialog, focus->hwnd, key == Key::Left || key == Key::Up);
            Navigate(lock, dialog, target);
            // An auto radio button that the arrows reach is pressed, unless it is checked.
            if (const Window* t = Find(target); IsAutoRadio(t) && !t->checked && Find(hwnd))
                Press(lock, hwnd, t->id, target);
            return;
        }
        case Key::Space:
            if (IsEdit(focus)) {
                TypeInto(lock, focus, ' ');
            } else if (IsButton(focus) && focus->enabled) {
                Press(lock, hwnd, focus->id, focus->hwnd);
            }
            return;
    }
}

// The letter a control's text marks with '&' ("&&" is a plain ampersand), or 0.
char MnemonicOf(const std::string& text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])));
    }
    return 0;
}

// The control that a letter names: the first after the focused one in template order, so
// that a letter that two controls share visits them in turn.
HWND MnemonicTarget(const Window* dialog, char letter) {
    const std::size_t count = dialog->children.size();
    std::size_t start = count;
    for (std::size_t i = 0; i < count; ++i)
        if (dialog->children[i] == dialog->focus) start = i;
    for (std::size_t step = 1; step <= count; ++step) {
        const std::size_t i = (start + step) % count;
        const Window* c = Find(dialog->children[i]);
        if (!c || !c->visible || !c->enabled || IsEdit(c)) continue;
        const DWORD type = c->style & SS_TYPEMASK;
        const bool picture = type == SS_ICON || (type >= SS_BLACKRECT && type <= SS_WHITEFRAME);
        if (c->windowClass == DLGCLASS_STATIC && picture) continue;
        if (MnemonicOf(c->text) == letter) return c->hwnd;
    }
    return nullptr;
}

void DialogLetter(Lock& lock, Window* dialog, char letter, bool alt) {
    if (Window* focus = Find(dialog->focus); !alt && IsEdit(focus)) {
        TypeInto(lock, focus, letter);
        return;
    }
    const char wanted = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    const HWND target = MnemonicTarget(dialog, wanted);
    const Window* t = Find(target);
    if (!t) return;
    if (t->windowClass == DLGCLASS_STATIC) {
        // A label's letter takes the focus to the control after it.
        Navigate(lock, dialog, NextTabItem(dialog, target, false));
        return;
    }
    const int id = t->id;
    DeliverFocusNotes(lock, MoveFocus(dialog, target, false));
    Press(lock, dialog->hwnd, id, target);
}

// A message box's buttons in their order.
std::vector<int> BoxButtons(const Window* box) {
    if ((box->boxType & MB_TYPEMASK) == MB_YESNO) return {IDYES, IDNO};
    return {IDOK};
}

int FocusedAnswer(const Window* box) {
    const std::vector<int> buttons = BoxButtons(box);
    for (int id : buttons)
        if (id == box->boxFocus) return id;
    return buttons.front();
}

void Answer(Window* box, int answer) {
    if (box->answered) return;
    box->answered = true;
    box->answer = answer;
    Bump();
}

void BoxKey(Window* box, Key key) {
    const std::vector<int> buttons = BoxButtons(box);
    const bool yesNo = buttons.size() == 2;
    switch (key) {
        case Key::Enter:
        case Key::Space:
            Answer(box, FocusedAnswer(box));
            return;
        case Key::Escape:
        case Key::AltF4:
            if (!yesNo) Answer(box, IDOK);  // Yes/No offers no way out but its two buttons
            return;
        default: {
            // Tab, Shift+Tab and the arrows go round the buttons.
            const int focused = FocusedAnswer(box);
            std::size_t i = 0;
            while (buttons[i] != focused) ++i;
            const bool back = key == Key::ShiftTab || key == Key::Left || key == Key::Up;
            i = back ? (i + buttons.size() - 1) % buttons.size() : (i + 1) % buttons.size();
            box->boxFocus = buttons[i];
            Bump();
            return;
        }
    }
}

void BoxLetter(Window* box, char letter) {
    if ((box->boxType & MB_TYPEMASK) != MB_YESNO) return;
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    if (c == 'y') Answer(box, IDYES);
    if (c == 'n') Answer(box, IDNO);
}

// The top-level window a key goes to: a control's dialog, or the window itself.
Window* TopOf(HWND window) {
    Window* w = Find(window);
    if (w && w->kind == Kind::Control) w = Find(w->parent);
    return w;
}

}  // namespace

namespace model {

void TakeFocus(HWND control) {
    Lock lock;
    Window* c = Find(control);
    if (!TakesInput(c)) return;
    if (Window* dialog = Find(c->parent))
        DeliverFocusNotes(lock, MoveFocus(dialog, control, false));
}

}  // namespace model

bool PressKey(HWND window, Key key) {
    Lock lock;
    Window* w = TopOf(window);
    if (!TakesInput(w)) return false;
    const HWND hwnd = w->hwnd;
    switch (w->kind) {
        case Kind::Dialog:
        case Kind::MessageBox:
            return QueueInput(hwnd, [hwnd, key] {
                Lock inner;
                Window* top = Find(hwnd);
                if (!TakesInput(top)) return;
                if (top->kind == Kind::Dialog)
                    DialogKey(inner, top, key);
                else
                    BoxKey(top, key);
            });
        case Kind::FolderBrowser:
            if (key == Key::Escape || key == Key::AltF4)
                return QueueInput(hwnd, AnswerInput(hwnd, IDCANCEL, std::nullopt));
            return QueueInput(hwnd, [] {});  // the browser's own keys are the view's
        default:
            return false;
    }
}

bool PressLetter(HWND window, char letter, bool alt) {
    const auto code = static_cast<unsigned char>(letter);
    if (alt ? !std::isalnum(code) : code < 32) return false;
    Lock lock;
    Window* w = TopOf(window);
    if (!TakesInput(w)) return false;
    const HWND hwnd = w->hwnd;
    return QueueInput(hwnd, [hwnd, letter, alt] {
        Lock inner;
        Window* top = Find(hwnd);
        if (!TakesInput(top)) return;
        if (top->kind == Kind::Dialog) DialogLetter(inner, top, letter, alt);
        if (top->kind == Kind::MessageBox) BoxLetter(top, letter);
    });
}

bool Focus(HWND control) {
    Lock lock;
    Window* c = Find(control);
    if (!c || c->kind != Kind::Control || !TakesInput(c)) return false;
    return QueueInput(control, [control] { TakeFocus(control); });
}

}  // namespace pg::ui
