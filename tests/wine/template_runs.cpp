/*
 * Plays a script of dialog runs against the model and writes what happened as tab-separated lines,
 * then weighs such lines against a second list. ModelRuns opens one dialog at a time, each on its
 * own thread; Dump writes its layout, while Keys drives it and has State report after each step.
 * The dialog procedure hands its commands to State through g_commands, so two dialogs must not be
 * open together. Compare walks both lists in step and reads fields by position, so the order in
 * which Dump writes them is a contract between the two.
 */
#include "tests/wine/template_runs.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/ui/host.h"
#include "platform/ui/model.h"
#include "platform/win32.h"
#include "tests/ui/ui_wait.h"

namespace pg::wine {
namespace {

// Guards g_commands, which the dialog's thread fills and the calling thread empties.
std::mutex g_mutex;
std::vector<std::string> g_commands;     // what the dialog procedure got, as the probe writes it
// Atomic because Key sets it while the dialog's thread reads it. It stays set until the next Open
// clears it.
std::atomic<bool> g_ownActivate{false};  // the procedure handles WM_ACTIVATE

constexpr UINT kOpenBox = WM_USER + 0x100;

INT_PTR CALLBACK Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    // TRUE leaves the first focus to the dialog manager.
    if (message == WM_INITDIALOG) return TRUE;
    // TRUE marks the message as handled, so the dialog manager's own work on activation, saving
    // and restoring the focus, is left out.
    if (message == WM_ACTIVATE && g_ownActivate) return TRUE;
    if (message == kOpenBox) {
        // Does not return until the box is answered, so the procedure stays inside this call
        // meanwhile.
        MessageBoxA(dialog, "probe", "probe", MB_OK);
        return TRUE;
    }
    if (message == WM_COMMAND) {
        std::lock_guard guard(g_mutex);
        // The low word is the control's id, the high word its notification code: id 1001 with code
        // 0 gives "command", 1001 and 0.
        g_commands.push_back("command\t" + std::to_string(LOWORD(wParam)) + "\t" +
                             std::to_string(HIWORD(wParam)));
        return TRUE;  // nothing ends the dialog, as in the probe
    }
    return FALSE;
}

// Eight lower-case digits with leading zeros, so equal values are equal as text: 0x10000 becomes
// "00010000". The cast matches %lx where DWORD is not an unsigned long.
std::string Hex(DWORD value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(value));
    return text;
}

std::string ClassName(WORD windowClass) {
    switch (windowClass) {
        case DLGCLASS_BUTTON:
            return "Button";
        case DLGCLASS_EDIT:
            return "Edit";
        case DLGCLASS_STATIC:
            return "Static";
    }
    return "?";
}

// Writes a newline as a backslash and an n, so that a caption or text of several lines still takes
// one line of output.
std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}

// Splits at runs of white space; a blank line gives no words, which ModelRuns uses to skip it.
std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// One of the table's dialogs, made by DialogBoxParamA on a thread of its own, as a program's
// user-interface thread makes it; ended when this goes.
class Open {
  public:
    // The table is captured by reference and must outlive this object. Commands and the activation
    // flag are reset before the thread starts, so nothing from the previous dialog shows up in
    // this one.
    Open(const RESOURCE_TABLE& table, int templateId) {
        {
            std::lock_guard guard(g_mutex);
            g_commands.clear();
        }
        g_ownActivate = false;
        // Started in the body, when threadId_ and view_ already exist; thread_ is declared before
        // them, so a start in its initializer could write threadId_ too early.
        thread_ = std::thread([this, &table, templateId] {
            // Stored before the dialog is made, so Settle has the id once the dialog has been
            // found.
            threadId_ = GetCurrentThreadId();
            DialogBoxParamA(InstanceOfResources(&table),
                            MAKEINTRESOURCEA(static_cast<WORD>(templateId)), nullptr, Procedure, 0);
        });
        view_ = pg::test::WaitForDialog(templateId);
    }
    ~Open() {
        // The procedure never ends the dialog itself; without this call DialogBoxParamA would not
        // return and the join below would wait for ever.
        if (view_) EndDialog(view_->hwnd, 0);
        thread_.join();
    }
    bool Ok() const { return view_.has_value(); }
    // Needs Ok(): this and View read view_ without testing it.
    HWND Hwnd() const { return view_->hwnd; }
    bool Settle() const { return pg::test::WaitSettled(threadId_); }
    // Takes a new snapshot on each call, so focus, texts and styles are current. If the dialog is
    // no longer listed, the view from its opening is returned.
    pg::ui::WindowView View() const {
        for (auto& w : pg::ui::Snapshot())
            if (w.hwnd == view_->hwnd) return w;
        return *view_;
    }

  private:
    std::thread thread_;
    std::atomic<DWORD> threadId_{0};
    std::optional<pg::ui::WindowView> view_;
};

// Handles differ from run to run, so the output names a control by its position. A handle that is
// not in the list gives -1.
int IndexOf(const pg::ui::WindowView& w, HWND control) {
    for (std::size_t i = 0; i < w.controls.size(); ++i)
        if (w.controls[i].hwnd == control) return static_cast<int>(i);
    return -1;
}

// Compare relies on these positions. In a dialog line, 4 is the window size, 5 the client size and
// 6 the caption; in a control line, 3 is the id, 6 the rectangle and 7 the text.
void Dump(const Open& dialog, int templateId, std::vector<std::string>& out) {
    const pg::ui::WindowView w = dialog.View();
    out.push_back("dialog\t" + std::to_string(templateId) + "\t" + Hex(w.style) + "\t" +
                  Hex(w.exStyle) + "\t" + std::to_string(w.width) + "x" + std::to_string(w.height) +
                  "\t" + std::to_string(w.clientWidth) + "x" + std::to_string(w.clientHeight) +
                  "\t" + Escaped(w.caption));
    // A horizontal unit is a quarter of the base width and a vertical one an eighth of the base
    // height, so 4 and 8 units give the base itself, such as 6 and 13.
    out.push_back("base\t" + std::to_string(pg::ui::model::DluX(4)) + "\t" +
                  std::to_string(pg::ui::model::DluY(8)));
    for (std::size_t i = 0; i < w.controls.size(); ++i) {
        const pg::ui::ControlView& c = w.controls[i];
        // A control with an icon is written by the icon's number, such as "#5", in place of its
        // text.
        const std::string text = c.iconId ? "#" + std::to_string(c.iconId) : Escaped(c.text);
        out.push_back("control\t" + std::to_string(i) + "\t" + ClassName(c.windowClass) + "\t" +
                      std::to_string(c.id) + "\t" + Hex(c.style) + "\t" + Hex(c.exStyle) + "\t" +
                      std::to_string(c.rect.left) + "," + std::to_string(c.rect.top) + "," +
                      std::to_string(c.rect.right) + "," + std::to_string(c.rect.bottom) + "\t" +
                      text);
    }
    // The dialog manager's own walks, as the probe asks USER32 for them.
    std::vector<HWND> tab, group;
    {
        // Held over both walks, since d points into the model, and released before the lines are
        // built.
        pg::ui::model::Lock lock;
        const pg::ui::model::Window* d = pg::ui::model::Find(w.hwnd);
        const HWND first = d ? pg::ui::model::NextTabItem(d, nullptr, false) : nullptr;
        // Ends when there is no next item or the walk is back at its first. The limit of 100 stops
        // a walk that circles without meeting the first again.
        for (HWND c = first; c && tab.size() < 100;) {
            tab.push_back(c);
            c = pg::ui::model::NextTabItem(d, c, false);
            if (c == first) break;
        }
        // One entry per control, in order; without a window in the model each is null and is
        // written as -1.
        for (const auto& c : w.controls)
            group.push_back(d ? pg::ui::model::NextGroupItem(d, c.hwnd, false) : nullptr);
    }
    std::string line = "tab";
    for (HWND c : tab) line += "\t" + std::to_string(IndexOf(w, c));
    out.push_back(line);
    line = "group";
    for (HWND c : group) line += "\t" + std::to_string(IndexOf(w, c));
    out.push_back(line);
}

void State(const Open& dialog, std::vector<std::string>& out) {
    {
        // The lock must be gone before the SendMessageA calls below: they wait for the dialog's
        // thread, which may itself be waiting for this mutex in WM_COMMAND. Clearing the list
        // makes each command appear once, ahead of the state it led to.
        std::lock_guard guard(g_mutex);
        out.insert(out.end(), g_commands.begin(), g_commands.end());
        g_commands.clear();
    }
    const pg::ui::WindowView w = dialog.View();
    std::string drawn, checked, stops;
    for (std::size_t i = 0; i < w.controls.size(); ++i) {
        const pg::ui::ControlView& c = w.controls[i];
        auto add = [&](std::string& list) {
            list += (list.empty() ? "" : " ") + std::to_string(i);
        };
        const bool button = c.windowClass == DLGCLASS_BUTTON;
        // The type is a number within the masked bits, not a flag: BS_AUTORADIOBUTTON is 9 and
        // shares bit 1 with BS_DEFPUSHBUTTON, so testing the bit alone would list radio buttons
        // too.
        if (button && (c.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) add(drawn);
        // The class is tested first because BM_GETCHECK has a meaning for buttons only.
        if (button && SendMessageA(c.hwnd, BM_GETCHECK, 0, 0) == static_cast<LRESULT>(BST_CHECKED))
            add(checked);
        if (c.style & WS_TABSTOP) add(stops);
    }
    // The reply carries DC_HASDEFID in its high word and the id in its low word: 0x534B03E9 means
    // id 1001. Without that mark the line says 0.
    const auto def = static_cast<DWORD>(SendMessageA(w.hwnd, DM_GETDEFID, 0, 0));
    out.push_back("state\t" + std::to_string(IndexOf(w, w.focus)) + "\t" +
                  std::to_string(HIWORD(def) == DC_HASDEFID ? LOWORD(def) : 0) + "\t" + drawn +
                  "\t" + checked + "\t" + stops);
}

// The first control with the id wins where several share it; null when there is none.
HWND ControlWithId(const Open& dialog, int id) {
    for (const auto& c : dialog.View().controls)
        if (c.id == id) return c.hwnd;
    return nullptr;
}

// Gives the model one key as the probe gives it to USER32; false for an unknown name.
bool Key(const Open& dialog, const std::string& name) {
    using K = pg::ui::Key;
    static const std::pair<const char*, K> kNamed[] = {
        {"tab", K::Tab},    {"shift+tab", K::ShiftTab}, {"left", K::Left},   {"right", K::Right},
        {"up", K::Up},      {"down", K::Down},          {"space", K::Space}, {"enter", K::Enter},
        {"esc", K::Escape},
    };
    for (const auto& [n, key] : kNamed)
        if (name == n) return pg::ui::PressKey(dialog.Hwnd(), key);
    // The 6 is the length of "click:", so "click:1001" gives 1001. The other prefixes below are
    // cut off the same way, and each number must follow its prefix's length.
    if (name.rfind("click:", 0) == 0)
        return pg::ui::Click(ControlWithId(dialog, std::atoi(name.c_str() + 6)));
    if (name.rfind("set:", 0) == 0) {
        const HWND c = ControlWithId(dialog, std::atoi(name.c_str() + 4));
        return c && SetWindowTextA(c, "probe");
    }
    if (name == "own-activate") {
        g_ownActivate = true;
        return true;
    }
    const bool disable = name.rfind("box-disable:", 0) == 0;
    if (name == "box" || name == "box-own" || disable) {
        // The procedure opens the box; it is answered once it is up, with the procedure
        // handling WM_ACTIVATE from then on for "box-own", the control disabled first for
        // "box-disable:ID".
        if (!PostMessageA(dialog.Hwnd(), kOpenBox, 0, 0)) return false;
        // The request above is posted, not sent: a send would wait for MessageBoxA to return,
        // which happens only after the answer given below.
        const auto box = pg::test::WaitForKind(pg::ui::WindowKind::MessageBox);
        if (!box) return false;
        // Set only once the box is up, so the dialog loses activation with the default handling
        // and regains it with the procedure's own.
        if (name == "box-own") g_ownActivate = true;
        if (disable) EnableWindow(ControlWithId(dialog, std::atoi(name.c_str() + 12)), FALSE);
        return pg::ui::AnswerBox(box->hwnd, IDOK);
    }
    if (name.rfind("check:", 0) == 0 || name.rfind("uncheck:", 0) == 0) {
        // Only the two prefixes reach this point, so the first letter tells them apart.
        const bool check = name[0] == 'c';
        HWND c = ControlWithId(dialog, std::atoi(name.c_str() + (check ? 6 : 8)));
        if (!c) return false;
        SendMessageA(c, BM_SETCHECK, check ? BST_CHECKED : BST_UNCHECKED, 0);
        return true;
    }
    // A lone character is a plain letter key; "alt+" and one character, five in all, is the same
    // key with Alt.
    if (name.size() == 1) return pg::ui::PressLetter(dialog.Hwnd(), name[0], false);
    if (name.size() == 5 && name.rfind("alt+", 0) == 0)
        return pg::ui::PressLetter(dialog.Hwnd(), name[4], true);
    return false;
}

// Expects at least two words, as ModelRuns ensures: words[1] is the template and the keys start at
// words[2]. The first key that fails ends the run, since later states would build on it.
void Keys(const RESOURCE_TABLE& table, const std::vector<std::string>& words,
          std::vector<std::string>& out) {
    const int id = std::atoi(words[1].c_str());
    Open dialog(table, id);
    if (!dialog.Ok()) {
        out.push_back("error\tcannot make dialog " + words[1]);
        return;
    }
    out.push_back("key\topen");
    State(dialog, out);
    for (std::size_t i = 2; i < words.size(); ++i) {
        out.push_back("key\t" + words[i]);
        // Only reads, so it bypasses Key and the settling; an id that no control has adds no text
        // line.
        if (words[i].rfind("text:", 0) == 0) {
            const HWND c = ControlWithId(dialog, std::atoi(words[i].c_str() + 5));
            const pg::ui::WindowView w = dialog.View();
            for (const auto& control : w.controls)
                if (control.hwnd == c) out.push_back("text\t" + Escaped(control.text));
            State(dialog, out);
            continue;
        }
        // Settling comes before State, so that the state is read after the key's effects and not
        // in the middle of them.
        if (!Key(dialog, words[i]) || !dialog.Settle()) {
            out.push_back("error\tunknown key " + words[i]);
            return;
        }
        State(dialog, out);
    }
}

// The index is the control's place in its template. An unknown dialog or an index out of range
// gives null.
const DLGITEMDEF* Item(const RESOURCE_TABLE& table, int dialogId, int index) {
    for (int i = 0; i < table.dialogCount; ++i) {
        const DLGTEMPLATEDEF& d = table.dialogs[i];
        if (d.id == dialogId) return index >= 0 && index < d.itemCount ? &d.items[index] : nullptr;
    }
    return nullptr;
}

const DLGTEMPLATEDEF* Template(const RESOURCE_TABLE& table, int dialogId) {
    for (int i = 0; i < table.dialogCount; ++i)
        if (table.dialogs[i].id == dialogId) return &table.dialogs[i];
    return nullptr;
}

// Keeps empty fields, and returns at least one field even for an empty line, so the first may be
// read without a test.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        // For the last field tab is npos; the count is then larger than what remains, and substr
        // stops at the end of the line.
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

// Reads "75x21" with 'x' as 75 and 21, or a rectangle with ',' as its four edges.
std::vector<int> Numbers(const std::string& text, char separator) {
    std::vector<int> out;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, separator);)
        out.push_back(std::atoi(part.c_str()));
    return out;
}

// Vertical dialog units to pixels, rounded to the nearest: 14 units are 21 pixels on a base of 12,
// and 22.75, so 23, on a base of 13.
int Scaled(int units, int base) {
    return pg::ui::model::MulDiv(units, base, 8);
}

// Rows of the table, by what they allow.
enum Row { kBase, kControlVertical, kDialogVertical, kStaticId };

}  // namespace

const std::vector<KnownDifference>& KnownDifferences() {
    // The rows must stay in the order of enum Row, whose values Compare uses as indexes into its
    // counts.
    static const std::vector<KnownDifference> rows = {
        {"vertical dialog base unit (MapDialogRect of 8 units)", "12 pixels", "13 pixels", "ours",
         "MS Sans Serif 8 at 96 dpi has a character height of 13 pixels and an average width "
         "of 6, the base units 6 x 13 that 1990s Windows documents for it; Wine has no MS Sans "
         "Serif and draws the templates with its own substitute, 12 pixels high"},
        {"a control's top and height", "MulDiv(units, 12, 8): a 14-unit button 21 pixels",
         "MulDiv(units, 13, 8): 23 pixels, so the copy-error buttons are 75 x 23", "ours",
         "the vertical base unit above; left and width agree (6 on both)"},
        {"a dialog's client and window height", "client 237 for 158 units",
         "client 257 for 158 units", "ours",
         "the vertical base unit above; the frame and the 19-pixel caption agree"},
        {"a static control's id (IDC_STATIC)", "-1", "65535", "Wine's",
         "the resource script writes -1 and its DIALOGEX form keeps ids as 32 bits; the "
         "model's resource description keeps them as 16 bits. Nothing asks a static for its "
         "id"},
    };
    return rows;
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        // Drops the carriage return, so files with either kind of line end compare equal.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> ModelRuns(const RESOURCE_TABLE& table,
                                   const std::vector<std::string>& script) {
    std::vector<std::string> out;
    for (const std::string& line : script) {
        const std::vector<std::string> words = Words(line);
        if (words.empty() || words[0][0] == '#') continue;
        // Joined again with single spaces, so the spacing in the script does not reach the output.
        std::string joined;
        for (const std::string& w : words) joined += (joined.empty() ? "" : " ") + w;
        out.push_back("run\t" + joined);
        if (words.size() == 1 && words[0] == "dump") {
            std::vector<int> ids;
            for (int i = 0; i < table.dialogCount; ++i) ids.push_back(table.dialogs[i].id);
            // Sorted by id, so the output does not depend on the order of the table.
            std::sort(ids.begin(), ids.end());
            for (int id : ids) {
                // Destroyed at the end of each pass, which ends the dialog and joins its thread
                // before the next one resets the shared state.
                Open dialog(table, id);
                if (!dialog.Ok()) {
                    out.push_back("error\tcannot make dialog " + std::to_string(id));
                    continue;
                }
                Dump(dialog, id, out);
            }
        } else if (words.size() >= 2 && words[0] == "keys") {
            Keys(table, words, out);
        } else {
            out.push_back("error\tunknown run");
        }
    }
    return out;
}

Comparison Compare(const RESOURCE_TABLE& table, const std::vector<std::string>& wine,
                   const std::vector<std::string>& ours) {
    Comparison result;
    result.allowed.assign(KnownDifferences().size(), 0);
    auto fault = [&](std::size_t line, const std::string& what) {
        result.faults.push_back("line " + std::to_string(line + 1) + ": " + what +
                                "\n  Wine: " + (line < wine.size() ? wine[line] : "(none)") +
                                "\n  ours: " + (line < ours.size() ? ours[line] : "(none)"));
    };
    // The base units each side reports (the same for every template).
    int wineBase = 0, ourBase = 0;
    // Gathered before the main loop because Dump writes a dialog's line ahead of its base line,
    // and judging the dialog already needs both bases.
    for (const std::string& l : wine)
        if (l.rfind("base\t", 0) == 0) wineBase = std::atoi(Fields(l)[2].c_str());
    for (const std::string& l : ours)
        if (l.rfind("base\t", 0) == 0) ourBase = std::atoi(Fields(l)[2].c_str());

    int dialogId = 0;
    const std::size_t count = std::max(wine.size(), ours.size());
    for (std::size_t i = 0; i < count; ++i) {
        // The lists match up to here, or differ only in ways already recorded, so the surplus is
        // reported once and not line by line.
        if (i >= wine.size() || i >= ours.size()) {
            fault(i, "one side has more lines");
            break;
        }
        if (wine[i] == ours[i]) {
            // Control lines do not name their dialog, so the id is noted even when the dialog
            // lines are equal.
            if (wine[i].rfind("dialog\t", 0) == 0) dialogId = std::atoi(Fields(wine[i])[1].c_str());
            continue;
        }
        const std::vector<std::string> w = Fields(wine[i]), o = Fields(ours[i]);
        // With the same kind and the same number of fields, the code below can compare the two
        // sides position by position.
        if (w[0] != o[0] || w.size() != o.size()) {
            fault(i, "the runs part here");
            break;  // the rest would not line up
        }
        if (w[0] == "base" && w[1] == o[1]) {
            ++result.allowed[kBase];
            continue;
        }
        if (w[0] == "dialog") {
            dialogId = std::atoi(w[1].c_str());
            const DLGTEMPLATEDEF* t = Template(table, dialogId);
            const std::vector<int> ww = Numbers(w[4], 'x'), ow = Numbers(o[4], 'x');
            const std::vector<int> wc = Numbers(w[5], 'x'), oc = Numbers(o[5], 'x');
            bool same = w[1] == o[1] && w[2] == o[2] && w[3] == o[3] && w[6] == o[6] &&
                        ww[0] == ow[0] && wc[0] == oc[0];
            // A different height passes only if each client height is the template's, scaled by
            // that side's base, and both frames are equally high. For 158 units that is 237 on a
            // base of 12 and 257 on 13.
            const bool heights = t && wc[1] == Scaled(t->cy, wineBase) &&
                                 oc[1] == Scaled(t->cy, ourBase) && ww[1] - wc[1] == ow[1] - oc[1];
            if (same && heights) {
                ++result.allowed[kDialogVertical];
            } else {
                fault(i, "the dialog differs");
            }
            continue;
        }
        if (w[0] == "control") {
            const DLGITEMDEF* item = Item(table, dialogId, std::atoi(w[1].c_str()));
            // Leaves out the id and the rectangle, fields 3 and 6, which have allowances of their
            // own below.
            bool same =
                w[1] == o[1] && w[2] == o[2] && w[4] == o[4] && w[5] == o[5] && w[7] == o[7];
            if (w[3] != o[3]) {
                // The same id in two widths: -1 cut to 16 bits is 65535. No other pair of ids is
                // accepted.
                if (w[3] == "-1" && o[3] == "65535") {
                    ++result.allowed[kStaticId];
                } else {
                    same = false;
                }
            }
            if (w[6] != o[6]) {
                const std::vector<int> wr = Numbers(w[6], ','), orr = Numbers(o[6], ',');
                // An icon's static takes its size from the icon and not from the template, so its
                // height must be equal on both sides instead of following the base unit.
                const bool icon = item && item->windowClass == DLGCLASS_STATIC &&
                                  (item->style & SS_TYPEMASK) == SS_ICON;
                auto height = [&](int base) {
                    return icon ? orr[3] - orr[1] : Scaled(item->cy, base);
                };
                // Top and height are scaled separately, as rounding the bottom edge at once can
                // differ: on a base of 13, top 1 and height 14 give 2 + 23 = 25, but 15 units give
                // 24. Testing item first keeps height from reading a null item.
                const bool explained =
                    item && wr[0] == orr[0] && wr[2] == orr[2] &&
                    wr[1] == Scaled(item->y, wineBase) && orr[1] == Scaled(item->y, ourBase) &&
                    wr[3] - wr[1] == height(wineBase) && orr[3] - orr[1] == height(ourBase);
                if (explained) {
                    ++result.allowed[kControlVertical];
                } else {
                    same = false;
                }
            }
            if (!same) fault(i, "the control differs");
            continue;
        }
        // Lines of the other kinds, such as tab, group, state and command, have no allowance and
        // must be equal.
        fault(i, "differs");
    }
    return result;
}

}  // namespace pg::wine
