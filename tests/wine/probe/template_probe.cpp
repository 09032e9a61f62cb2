// template_probe OUT MODULE SCRIPT
// A Windows program that lets the real dialog manager make a program's dialog templates and
// writes down what it made, for the comparison with the stand-in's model (tests/wine). MODULE
// is loaded as data only (an installer is never started); every RT_DIALOG in it is created
// with CreateDialogIndirectParamA, shown and activated. SCRIPT holds runs, one a line ('#'
// starts a comment), each written to OUT after a line "run  LINE". "dump" writes, for each
// template:
//   dialog  ID  STYLE  EXSTYLE  WINDOW-WxH  CLIENT-WxH  CAPTION
//   base    X  Y                  (MapDialogRect of 4 x 8 dialog units)
//   control INDEX  CLASS  ID  STYLE  EXSTYLE  LEFT,TOP,RIGHT,BOTTOM  TEXT
//                                 (client pixels, template order)
//   tab     INDEX...              (GetNextDlgTabItem from the first, once round)
//   group   INDEX...              (each control's next in its group, by GetNextDlgGroupItem)
// "keys TEMPLATE KEY..." makes one template and gives it keys as the keyboard would (WM_KEYDOWN,
// WM_CHAR, WM_SYSCHAR to the focused control, through IsDialogMessageA), writing after the opening
// and after each key:
//   key     NAME
//   command ID  CODE              (each WM_COMMAND the dialog procedure got)
//   state   FOCUS-INDEX  DM_GETDEFID-ID  DEFAULT-DRAWN-INDEXES  CHECKED-INDEXES  TABSTOP-INDEXES
// Keys: tab shift+tab left right up down space enter esc, a letter or digit, alt+LETTER, and
// click:ID (BM_CLICK, what a mouse click on the control gives), check:ID and uncheck:ID
// (BM_SETCHECK, as a program sends it), set:ID (SetWindowTextA "probe"), text:ID (writes
// "text  TEXT", the control's text), box (the dialog procedure opens a message box owned by
// the dialog, which is answered OK as soon as it is up), own-activate (from there on the
// procedure handles WM_ACTIVATE itself, answering TRUE) and box-own (a box, with the procedure
// handling WM_ACTIVATE from the moment the box is up: the dialog is deactivated without it and
// activated with it) and box-disable:ID (a box, the control disabled while it is up).
// Output goes to OUT (Wine's own services would keep a pipe open). Exit code 0 when all went.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

FILE* g_out = nullptr;
std::vector<std::string> g_commands;
bool g_ownActivate = false;          // the procedure handles WM_ACTIVATE
bool g_ownActivateAfterBox = false;  // it starts to while the box is up
int g_disableWhileBox = 0;           // the control disabled while the box is up
HWND g_dialog = nullptr;

constexpr UINT kOpenBox = WM_APP + 1;

// Answers the message box that is up (the active window of this thread) with OK.
void CALLBACK AnswerBox(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    if (g_ownActivateAfterBox) g_ownActivate = true;
    if (g_disableWhileBox) EnableWindow(GetDlgItem(g_dialog, g_disableWhileBox), FALSE);
    if (HWND box = GetActiveWindow()) PostMessageA(box, WM_COMMAND, IDOK, 0);
}

INT_PTR CALLBACK Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_ACTIVATE && g_ownActivate) return TRUE;
    if (message == kOpenBox) {
        // The timer's message comes in the box's own loop, once the box is up.
        SetTimer(nullptr, 0, 1, AnswerBox);
        MessageBoxA(dialog, "probe", "probe", MB_OK);
        return TRUE;
    }
    if (message == WM_COMMAND) {
        std::string line = "command\t";
        line.append(std::to_string(LOWORD(wParam))).append("\t");
        g_commands.push_back(line.append(std::to_string(HIWORD(wParam))));
        return TRUE;  // nothing ends the dialog: the probe looks at it
    }
    return FALSE;
}

std::string Hex(LONG_PTR value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(value));
    return text;
}

std::string TextOf(HWND window) {
    char text[512] = "";
    GetWindowTextA(window, text, sizeof text);
    // An icon's text is its resource ordinal, 0xFFFF then the id, as the template has it.
    if (static_cast<unsigned char>(text[0]) == 0xFF)
        return std::string("#").append(std::to_string(static_cast<unsigned char>(text[1])));
    std::string out;
    for (const char* p = text; *p; ++p) out += *p == '\n' ? std::string("\\n") : std::string(1, *p);
    return out;
}

std::vector<HWND> Controls(HWND dialog) {
    std::vector<HWND> out;
    for (HWND c = GetWindow(dialog, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT))
        out.push_back(c);
    return out;
}

int IndexOf(const std::vector<HWND>& controls, HWND c) {
    for (size_t i = 0; i < controls.size(); ++i)
        if (controls[i] == c) return static_cast<int>(i);
    return -1;
}

void Dump(HWND dialog, WORD id) {
    RECT window{}, client{};
    GetWindowRect(dialog, &window);
    GetClientRect(dialog, &client);
    std::fprintf(g_out, "dialog\t%u\t%s\t%s\t%ldx%ld\t%ldx%ld\t%s\n", id,
                 Hex(GetWindowLongPtrA(dialog, GWL_STYLE)).c_str(),
                 Hex(GetWindowLongPtrA(dialog, GWL_EXSTYLE)).c_str(), window.right - window.left,
                 window.bottom - window.top, client.right, client.bottom, TextOf(dialog).c_str());
    RECT base{0, 0, 4, 8};
    MapDialogRect(dialog, &base);
    std::fprintf(g_out, "base\t%ld\t%ld\n", base.right, base.bottom);
    const std::vector<HWND> controls = Controls(dialog);
    for (size_t i = 0; i < controls.size(); ++i) {
        HWND c = controls[i];
        char name[64] = "";
        GetClassNameA(c, name, sizeof name);
        RECT r{};
        GetWindowRect(c, &r);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
        std::fprintf(g_out, "control\t%u\t%s\t%d\t%s\t%s\t%ld,%ld,%ld,%ld\t%s\n",
                     static_cast<unsigned>(i), name, GetDlgCtrlID(c),
                     Hex(GetWindowLongPtrA(c, GWL_STYLE)).c_str(),
                     Hex(GetWindowLongPtrA(c, GWL_EXSTYLE)).c_str(), r.left, r.top, r.right,
                     r.bottom, TextOf(c).c_str());
    }
    std::string tab = "tab";
    HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
    for (HWND c = first; c != nullptr;) {
        tab.append("\t").append(std::to_string(IndexOf(controls, c)));
        c = GetNextDlgTabItem(dialog, c, FALSE);
        if (c == first || tab.size() > 400) break;
    }
    std::fprintf(g_out, "%s\n", tab.c_str());
    std::string group = "group";
    for (HWND c : controls)
        group.append("\t").append(
            std::to_string(IndexOf(controls, GetNextDlgGroupItem(dialog, c, FALSE))));
    std::fprintf(g_out, "%s\n", group.c_str());
}

void State(HWND dialog) {
    for (const std::string& line : g_commands) std::fprintf(g_out, "%s\n", line.c_str());
    g_commands.clear();
    const std::vector<HWND> controls = Controls(dialog);
    std::string drawn, checked, stops;
    for (size_t i = 0; i < controls.size(); ++i) {
        const LONG_PTR style = GetWindowLongPtrA(controls[i], GWL_STYLE);
        char name[64] = "";
        GetClassNameA(controls[i], name, sizeof name);
        const bool button = lstrcmpiA(name, "Button") == 0;
        auto add = [&](std::string& list) {
            list.append(list.empty() ? "" : " ").append(std::to_string(i));
        };
        if (button && (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) add(drawn);
        if (button && SendMessageA(controls[i], BM_GETCHECK, 0, 0) == BST_CHECKED) add(checked);
        if (style & WS_TABSTOP) add(stops);
    }
    const LRESULT def = SendMessageA(dialog, DM_GETDEFID, 0, 0);
    std::fprintf(g_out, "state\t%d\t%d\t%s\t%s\t%s\n", IndexOf(controls, GetFocus()),
                 HIWORD(def) == DC_HASDEFID ? LOWORD(def) : 0, drawn.c_str(), checked.c_str(),
                 stops.c_str());
}

void Pump(HWND dialog) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (IsDialogMessageA(dialog, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Posts what the keyboard gives for one key to the focused window; false for an unknown name.
bool Key(HWND dialog, const std::string& name) {
    HWND focus = GetFocus();
    if (focus == nullptr) focus = dialog;
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_SHIFT] = name == "shift+tab" ? 0x80 : 0;
    keys[VK_MENU] = name.rfind("alt+", 0) == 0 ? 0x80 : 0;
    SetKeyboardState(keys);
    struct Named {
        const char* name;
        WPARAM vk;
        char character;
    };
    static const Named kNamed[] = {
        {"tab", VK_TAB, '\t'},    {"shift+tab", VK_TAB, '\t'},
        {"left", VK_LEFT, 0},     {"right", VK_RIGHT, 0},
        {"up", VK_UP, 0},         {"down", VK_DOWN, 0},
        {"space", VK_SPACE, 0},   {"enter", VK_RETURN, '\r'},
        {"esc", VK_ESCAPE, 0x1b},
    };
    for (const Named& k : kNamed) {
        if (name != k.name) continue;
        // Space's character comes as the dialog manager translates the key down, as it does the
        // keyboard's: given here as well, a field would get two.
        PostMessageA(focus, WM_KEYDOWN, k.vk, 1);
        if (k.character) PostMessageA(focus, WM_CHAR, static_cast<WPARAM>(k.character), 1);
        PostMessageA(focus, WM_KEYUP, k.vk, static_cast<LPARAM>(0xC0000001u));
        return true;
    }
    if (name.rfind("click:", 0) == 0) {
        // A mouse click on a control: it takes the focus and is pressed.
        PostMessageA(GetDlgItem(dialog, std::atoi(name.c_str() + 6)), BM_CLICK, 0, 0);
        return true;
    }
    if (name == "box") {
        PostMessageA(dialog, kOpenBox, 0, 0);
        return true;
    }
    if (name.rfind("box-disable:", 0) == 0) {
        g_dialog = dialog;
        g_disableWhileBox = std::atoi(name.c_str() + 12);
        PostMessageA(dialog, kOpenBox, 0, 0);
        return true;
    }
    if (name == "box-own") {
        g_ownActivateAfterBox = true;
        PostMessageA(dialog, kOpenBox, 0, 0);
        return true;
    }
    if (name.rfind("set:", 0) == 0) {
        SetWindowTextA(GetDlgItem(dialog, std::atoi(name.c_str() + 4)), "probe");
        return true;
    }
    if (name.rfind("text:", 0) == 0) {
        std::fprintf(g_out, "text\t%s\n",
                     TextOf(GetDlgItem(dialog, std::atoi(name.c_str() + 5))).c_str());
        return true;
    }
    if (name == "own-activate") {
        g_ownActivate = true;
        return true;
    }
    if (name.rfind("check:", 0) == 0 || name.rfind("uncheck:", 0) == 0) {
        // What a program's BM_SETCHECK does to the button.
        const bool check = name[0] == 'c';
        SendMessageA(GetDlgItem(dialog, std::atoi(name.c_str() + (check ? 6 : 8))), BM_SETCHECK,
                     check ? BST_CHECKED : BST_UNCHECKED, 0);
        return true;
    }
    if (name.size() == 1) {
        PostMessageA(focus, WM_CHAR, static_cast<WPARAM>(name[0]), 1);
        return true;
    }
    if (name.size() == 5 && name.rfind("alt+", 0) == 0) {
        PostMessageA(focus, WM_SYSCHAR, static_cast<WPARAM>(name[4]), 1 | (1 << 29));
        return true;
    }
    return false;
}

HWND Make(HMODULE module, HRSRC resource) {
    HGLOBAL loaded = LoadResource(module, resource);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (bytes == nullptr) return nullptr;
    // The module's own instance: its icons are found there, as the program's would be.
    HWND dialog = CreateDialogIndirectParamA(module, static_cast<LPCDLGTEMPLATEA>(bytes), nullptr,
                                             Procedure, 0);
    if (dialog == nullptr) return nullptr;
    ShowWindow(dialog, SW_SHOW);
    SetForegroundWindow(dialog);
    SetActiveWindow(dialog);
    Pump(dialog);
    return dialog;
}

struct Found {
    std::vector<WORD> ids;
};

BOOL CALLBACK Name(HMODULE, LPCSTR, LPSTR name, LONG_PTR param) {
    if (IS_INTRESOURCE(name))
        reinterpret_cast<Found*>(param)->ids.push_back(
            static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)));
    return TRUE;
}

// One line of the script: "dump", or "keys TEMPLATE KEY...". False when it could not be done.
bool Run(HMODULE module, const std::vector<std::string>& words) {
    if (words.size() == 1 && words[0] == "dump") {
        Found found;
        EnumResourceNamesA(module, RT_DIALOG, Name, reinterpret_cast<LONG_PTR>(&found));
        bool ok = true;
        for (WORD id : found.ids) {
            HWND dialog = Make(module, FindResourceA(module, MAKEINTRESOURCEA(id), RT_DIALOG));
            if (dialog == nullptr) {
                std::fprintf(g_out, "error\tcannot make dialog %u (%lu)\n", id, GetLastError());
                ok = false;
                continue;
            }
            Dump(dialog, id);
            DestroyWindow(dialog);
        }
        return ok;
    }
    if (words.size() < 2 || words[0] != "keys") {
        std::fprintf(g_out, "error\tunknown run\n");
        return false;
    }
    const WORD id = static_cast<WORD>(std::atoi(words[1].c_str()));
    g_ownActivate = g_ownActivateAfterBox = false;
    g_disableWhileBox = 0;
    g_commands.clear();  // what the last run's dialog said as it went
    HWND dialog = Make(module, FindResourceA(module, MAKEINTRESOURCEA(id), RT_DIALOG));
    if (dialog == nullptr) {
        std::fprintf(g_out, "error\tcannot make dialog %u (%lu)\n", id, GetLastError());
        return false;
    }
    bool ok = true;
    std::fprintf(g_out, "key\topen\n");
    State(dialog);
    for (size_t i = 2; i < words.size() && ok; ++i) {
        std::fprintf(g_out, "key\t%s\n", words[i].c_str());
        ok = Key(dialog, words[i]);
        if (!ok) {
            std::fprintf(g_out, "error\tunknown key %s\n", words[i].c_str());
            break;
        }
        Pump(dialog);
        State(dialog);
    }
    DestroyWindow(dialog);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: template_probe OUT MODULE SCRIPT\n");
        return 2;
    }
    g_out = std::fopen(argv[1], "w");
    FILE* script = std::fopen(argv[3], "r");
    if (g_out == nullptr || script == nullptr) return 2;
    HMODULE module = LoadLibraryExA(argv[2], nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr) {
        std::fprintf(g_out, "error\tcannot load %s (%lu)\n", argv[2], GetLastError());
        std::fclose(g_out);
        return 1;
    }
    int status = 0;
    char line[1024];
    while (std::fgets(line, sizeof line, script) != nullptr) {
        std::vector<std::string> words;
        std::string word;
        for (const char* p = line;; ++p) {
            if (*p == '\0' || *p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') {
                if (!word.empty()) words.push_back(word);
                word.clear();
                if (*p == '\0') break;
            } else {
                word += *p;
            }
        }
        if (words.empty() || words[0][0] == '#') continue;
        std::string joined;
        for (const std::string& w : words) joined.append(joined.empty() ? "" : " ").append(w);
        std::fprintf(g_out, "run\t%s\n", joined.c_str());
        if (!Run(module, words)) status = 1;
    }
    std::fclose(script);
    FreeLibrary(module);
    std::fclose(g_out);
    return status;
}
