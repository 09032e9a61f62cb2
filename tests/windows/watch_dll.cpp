// The watch DLL: loaded into the installer by the driver's window hook, it records what the
// installer does to its windows, in the stand-in's transcript form, to the file named by
// PGSETUP_TRANSCRIPT. The installer itself is not changed: the DLL sees through the hook every
// dialog that opens, every text a control is given (WM_SETTEXT) and every message box button
// pressed, and the calls that open, end and hide dialogs and ask the shell through the
// installer's import table, which it points at recorders that pass each call on (the shell's
// excepted: see RecordedShellExecute).
// It also helps the driver see its keys handled (semaphores released for every key press and
// release the installer takes from its queue), and carries out what only the installer's own
// thread can do: a folder selected in the browser (BFFM_SETSELECTIONA takes a pointer), a
// picture of a window drawn into a bitmap.
#include <windows.h>
// shellapi.h needs the types windows.h declares.
#include <shellapi.h>
#include <shlobj.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/windows/installer_windows.h"
#include "tests/windows/keyboard.h"
#include "tests/windows/picture.h"

namespace {

using pg::drive::TemplateOf;
using pg::drive::TextOf;
using pg::drive::TranscriptLine;

CRITICAL_SECTION g_lock;
HANDLE g_transcript = INVALID_HANDLE_VALUE;
HANDLE g_keyPresses = nullptr;  // the driver's semaphores
HANDLE g_keyReleases = nullptr;
const pg::drive::DriverShared* g_shared = nullptr;
UINT g_requestMessage = 0;
HANDLE g_transcriptLock = nullptr;  // shared with the driver

// A modal dialog the installer has open: its template, its window once known, and whether
// EndDialog has been recorded for it.
struct OpenDialog {
    int templateId;
    HWND window;
    bool ended;
};
std::vector<OpenDialog> g_dialogs;  // guarded by g_lock

decltype(&DialogBoxParamA) g_dialogBoxParam = nullptr;
decltype(&EndDialog) g_endDialog = nullptr;
decltype(&ShowWindow) g_showWindow = nullptr;
decltype(&ShellExecuteA) g_shellExecute = nullptr;

void Record(const std::string& kind, std::initializer_list<std::string> fields) {
    if (g_transcript == INVALID_HANDLE_VALUE) return;
    const std::string line = TranscriptLine(kind, fields) + "\n";
    DWORD written = 0;
    EnterCriticalSection(&g_lock);
    // Abandoned (the driver ended while it held it) still means held by us now.
    if (g_transcriptLock) WaitForSingleObject(g_transcriptLock, INFINITE);
    WriteFile(g_transcript, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    if (g_transcriptLock) ReleaseMutex(g_transcriptLock);
    LeaveCriticalSection(&g_lock);
}

// The template id of a window the installer opened, 0 for any other.
int KnownTemplate(HWND window) {
    EnterCriticalSection(&g_lock);
    int id = 0;
    for (const OpenDialog& dialog : g_dialogs) {
        if (dialog.window == window) id = dialog.templateId;
    }
    LeaveCriticalSection(&g_lock);
    return id;
}

INT_PTR WINAPI RecordedDialogBoxParam(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc,
                                      LPARAM param) {
    const int id = IS_INTRESOURCE(name) ? static_cast<int>(reinterpret_cast<ULONG_PTR>(name)) : 0;
    EnterCriticalSection(&g_lock);
    g_dialogs.push_back({id, nullptr, false});
    LeaveCriticalSection(&g_lock);
    const INT_PTR result = g_dialogBoxParam(instance, name, owner, proc, param);
    EnterCriticalSection(&g_lock);
    OpenDialog dialog = g_dialogs.back();
    g_dialogs.pop_back();
    LeaveCriticalSection(&g_lock);
    // A dialog whose loop ended without EndDialog (the program is quitting) ends here.
    if (!dialog.ended) Record("end", {std::to_string(dialog.templateId), std::to_string(result)});
    return result;
}

BOOL WINAPI RecordedEndDialog(HWND window, INT_PTR result) {
    int id = 0;
    EnterCriticalSection(&g_lock);
    for (OpenDialog& dialog : g_dialogs) {
        if (dialog.window == window && !dialog.ended) {
            dialog.ended = true;
            id = dialog.templateId;
        }
    }
    LeaveCriticalSection(&g_lock);
    if (id != 0) Record("end", {std::to_string(id), std::to_string(result)});
    return g_endDialog(window, result);
}

BOOL WINAPI RecordedShowWindow(HWND window, int command) {
    const int id = KnownTemplate(window);
    if (id != 0 && command == SW_HIDE && IsWindowVisible(window)) {
        Record("hide", {std::to_string(id)});
    }
    return g_showWindow(window, command);
}

BOOL CALLBACK FindStaticText(HWND child, LPARAM context) {
    char name[16] = {};
    GetClassNameA(child, name, sizeof name);
    auto* text = reinterpret_cast<std::string*>(context);
    if (lstrcmpiA(name, "Static") != 0 || !text->empty()) return TRUE;
    *text = TextOf(child);
    return text->empty();
}

// A button of a message box pressed: the box's caption, its text, the button. Recorded from
// the box itself, since the first box may come before the DLL is in the installer.
void BoxAnswered(HWND box, int button) {
    const char* name = button == IDYES      ? "Yes"
                       : button == IDNO     ? "No"
                       : button == IDOK     ? "OK"
                       : button == IDCANCEL ? "Cancel"
                                            : "";
    if (*name == '\0') return;
    std::string text;
    EnumChildWindows(box, FindStaticText, reinterpret_cast<LPARAM>(&text));
    Record("box", {TextOf(box), text, name});
}

// A request to the shell is recorded and answered as carried out, as the stand-in's shell does
// without a display, but not passed on: the file manager Wine would start opens a window of its
// own that takes the activation from the installer's page whenever it comes up, and with it
// the focus the next key finds there ("focus 109 0 1014" once in a while after "shell explore").
HINSTANCE WINAPI RecordedShellExecute(HWND, LPCSTR operation, LPCSTR file, LPCSTR, LPCSTR, INT) {
    Record("shell", {operation ? operation : "", file ? file : ""});
    constexpr UINT_PTR kCarriedOut = 42;  // above 32: success
    return reinterpret_cast<HINSTANCE>(kCarriedOut);
}

// Points one entry of a module's import table at a replacement; the old target is kept.
template <class Function>
void Redirect(HMODULE module, const char* dll, const char* name, Function replacement,
              Function* original) {
    auto* base = reinterpret_cast<BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return;
    for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         entry->Name != 0; ++entry) {
        if (lstrcmpiA(reinterpret_cast<const char*>(base + entry->Name), dll) != 0) continue;
        auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(
            base +
            (entry->OriginalFirstThunk != 0 ? entry->OriginalFirstThunk : entry->FirstThunk));
        for (; names->u1.AddressOfData != 0; ++names, ++slot) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), name) != 0) continue;
            DWORD protection = 0;
            VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, PAGE_READWRITE,
                           &protection);
            *original = reinterpret_cast<Function>(slot->u1.Function);
            slot->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, protection, &protection);
            return;
        }
    }
}

// Only the installer and the product's uninstaller are watched: the DLL is loaded into every
// process the hook reaches. The uninstaller does its work from a temporary copy of itself,
// which GetTempFileName names PGU*.tmp.
bool IsInstaller() {
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    const char* name = path;
    for (DWORD i = 0; i < length; ++i) {
        if (path[i] == '\\' || path[i] == '/') name = path + i + 1;
    }
    const int nameLength = lstrlenA(name);
    const bool temporaryCopy =
        CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, name, 3, "PGU", 3) == CSTR_EQUAL &&
        nameLength > 4 && lstrcmpiA(name + nameLength - 4, ".tmp") == 0;
    return lstrcmpiA(name, "setup.exe") == 0 || lstrcmpiA(name, "UnInstall.exe") == 0 ||
           temporaryCopy;
}

void StartWatching() {
    char signal[MAX_PATH] = {};
    const DWORD signalLength =
        GetEnvironmentVariableA(pg::drive::kKeySignalVariable, signal, MAX_PATH);
    if (signalLength > 0 && signalLength < MAX_PATH) {
        g_keyPresses = OpenSemaphoreA(SEMAPHORE_MODIFY_STATE, FALSE, signal);
        const std::string name(signal, signalLength);
        g_keyReleases = OpenSemaphoreA(SEMAPHORE_MODIFY_STATE, FALSE, (name + "-up").c_str());
        g_transcriptLock = OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE,
                                      (name + pg::drive::kTranscriptLockSuffix).c_str());
        if (HANDLE shared = OpenFileMappingA(FILE_MAP_READ, FALSE, (name + "-shared").c_str())) {
            g_shared = static_cast<const pg::drive::DriverShared*>(
                MapViewOfFile(shared, FILE_MAP_READ, 0, 0, sizeof(pg::drive::DriverShared)));
            CloseHandle(shared);  // the view keeps the memory
        }
        g_requestMessage = RegisterWindowMessageA(pg::drive::kRequestMessage);
    }
    char file[MAX_PATH] = {};
    if (GetEnvironmentVariableA("PGSETUP_TRANSCRIPT", file, MAX_PATH) == 0) return;
    InitializeCriticalSection(&g_lock);
    g_transcript = CreateFileA(file, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    HMODULE installer = GetModuleHandleA(nullptr);
    Redirect(installer, "user32.dll", "DialogBoxParamA", &RecordedDialogBoxParam,
             &g_dialogBoxParam);
    Redirect(installer, "user32.dll", "EndDialog", &RecordedEndDialog, &g_endDialog);
    Redirect(installer, "user32.dll", "ShowWindow", &RecordedShowWindow, &g_showWindow);
    Redirect(installer, "shell32.dll", "ShellExecuteA", &RecordedShellExecute, &g_shellExecute);
}

// A dialog being made known: the innermost open dialog without a window yet, or (for the first
// page, opened before the DLL was loaded) one found by its caption and controls.
void Opened(HWND window) {
    int id = 0;
    EnterCriticalSection(&g_lock);
    for (auto it = g_dialogs.rbegin(); it != g_dialogs.rend(); ++it) {
        if (it->window == nullptr) {
            it->window = window;
            id = it->templateId;
            break;
        }
    }
    if (id == 0) {
        id = TemplateOf(window);
        if (id != 0) g_dialogs.insert(g_dialogs.begin(), {id, window, false});
    }
    LeaveCriticalSection(&g_lock);
    if (id != 0) Record("open", {std::to_string(id), TextOf(window)});
}

// The path of the driver's request, "" when there is none.
std::string RequestPath() {
    if (g_shared == nullptr) return "";
    const std::size_t size = sizeof g_shared->path;
    std::size_t length = 0;
    while (length < size && g_shared->path[length] != '\0') ++length;
    return length < size ? std::string(g_shared->path, length) : std::string();
}

// The driver's request, carried out on the window's own thread: a folder selected in the
// browser, or the window's picture saved (the driver sees the file once its message returns).
void CarryOutRequest(HWND window, WPARAM kind) {
    const std::string path = RequestPath();
    if (path.empty()) return;
    if (kind == pg::drive::kSelectFolder) {
        SendMessageA(window, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(path.c_str()));
    } else if (kind == pg::drive::kSavePicture) {
        std::string why;
        pg::drive::SaveWindowPicture(window, path, why);
    }
}

}  // namespace

// Counts the key presses and releases of the driver's current keys that the installer takes
// from its queue (PM_REMOVE: taken, not only looked at).
extern "C" __declspec(dllexport) LRESULT CALLBACK
    WatchInput(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && wParam == PM_REMOVE && g_keyPresses != nullptr &&
        g_keyReleases != nullptr && g_shared != nullptr &&
        GetMessageExtraInfo() == static_cast<LPARAM>(g_shared->keyTag)) {
        const auto* message = reinterpret_cast<const MSG*>(lParam);
        if (message->message == WM_KEYDOWN || message->message == WM_SYSKEYDOWN)
            ReleaseSemaphore(g_keyPresses, 1, nullptr);
        if (message->message == WM_KEYUP || message->message == WM_SYSKEYUP)
            ReleaseSemaphore(g_keyReleases, 1, nullptr);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

extern "C" __declspec(dllexport) LRESULT CALLBACK
    WatchWindows(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && g_transcript != INVALID_HANDLE_VALUE) {
        const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (message->message == WM_INITDIALOG) {
            Opened(message->hwnd);
        } else if (g_requestMessage != 0 && message->message == g_requestMessage) {
            CarryOutRequest(message->hwnd, message->wParam);
        } else if (message->message == WM_COMMAND && HIWORD(message->wParam) == BN_CLICKED &&
                   pg::drive::IsDialog(message->hwnd) && KnownTemplate(message->hwnd) == 0 &&
                   TemplateOf(message->hwnd) == 0 && !pg::drive::IsFolderBrowser(message->hwnd)) {
            BoxAnswered(message->hwnd, LOWORD(message->wParam));
        } else if (message->message == WM_SETTEXT && message->lParam != 0 &&
                   (GetWindowLongPtrA(message->hwnd, GWL_STYLE) & WS_CHILD) != 0) {
            // A control of a page (a message box's caption is its owner's child by GetParent
            // only, and comes in wide characters).
            const int page = KnownTemplate(GetParent(message->hwnd));
            if (page != 0) {
                Record("text", {std::to_string(page), std::to_string(GetDlgCtrlID(message->hwnd)),
                                reinterpret_cast<const char*>(message->lParam)});
            }
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH && IsInstaller()) StartWatching();
    return TRUE;
}
