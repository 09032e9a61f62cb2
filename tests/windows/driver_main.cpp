// The scripted user for the real installer: runs setup.exe, carries out the steps of the
// PGSETUP_SCRIPT file through ordinary window messages, as the stand-in's scripted user does
// inside its own model, and leaves the transcript in PGSETUP_TRANSCRIPT. The installer's own
// events are recorded by the watch DLL (pgwatch.dll, beside this program), which a window hook
// brings into the installer; this program adds the exit event.
//   pgdrive.exe PATH\setup.exe
// When the program ends before the steps are done, having started another (the uninstaller's
// temporary copy), the driver goes on with that one, and its exit code is the one returned.
// A step that cannot be carried out within 30 s ends the installer and this program with exit
// code 3 and a line on standard error; otherwise the installer's exit code is returned.
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/script/steps.h"
#include "platform/ui/host.h"
#include "tests/windows/installer_windows.h"
#include "tests/windows/keyboard.h"

namespace {

using pg::drive::IsDialog;
using pg::drive::TemplateOf;
using pg::drive::TextOf;
using pg::drive::TranscriptLine;
using pg::script::Step;

constexpr DWORD kStepTimeoutMs = 30000;
constexpr UINT kSendTimeoutMs = 250;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

void AppendLine(const std::string& path, const std::string& line) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << line << '\n';
}

struct Windows {
    DWORD process;
    std::vector<HWND> found;
};

BOOL CALLBACK Collect(HWND window, LPARAM context) {
    auto* windows = reinterpret_cast<Windows*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == windows->process && IsWindowVisible(window)) windows->found.push_back(window);
    return TRUE;
}

// The installer's active window: its topmost visible and enabled top-level window (a message
// box is above the page it disables).
HWND ActiveWindow(DWORD process) {
    Windows windows{process, {}};
    EnumWindows(Collect, reinterpret_cast<LPARAM>(&windows));
    for (HWND window : windows.found) {
        if (IsWindowEnabled(window) && IsDialog(window)) return window;
    }
    return nullptr;
}

// Sends a message and waits a little for it to be handled; a handler that opens a modal
// window goes on after the wait ends.
void SendAndSettle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR result = 0;
    SendMessageTimeoutA(window, message, wParam, lParam, SMTO_NORMAL, kSendTimeoutMs, &result);
}

HWND UsableControl(HWND window, int id) {
    HWND control = window ? GetDlgItem(window, id) : nullptr;
    return control && IsWindowVisible(control) && IsWindowEnabled(control) ? control : nullptr;
}

// The threads of the installer that own a window (a thread that has none has left its message
// loops, or never had one).
BOOL CALLBACK CollectThread(HWND window, LPARAM context) {
    auto* threads = reinterpret_cast<std::pair<DWORD, std::set<DWORD>>*>(context);
    DWORD owner = 0;
    const DWORD thread = GetWindowThreadProcessId(window, &owner);
    if (owner == threads->first) threads->second.insert(thread);
    return TRUE;
}

BOOL CALLBACK FirstWindow(HWND window, LPARAM found) {
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

// Waits until every thread of the installer with a window has handled what it was given: a
// message sent to a thread's window is handled only when the thread is back in its message
// loop (or a nested one, such as a message box's) with no input before it.
void WaitUntilHandled(DWORD process) {
    std::pair<DWORD, std::set<DWORD>> threads{process, {}};
    EnumWindows(CollectThread, reinterpret_cast<LPARAM>(&threads));
    for (DWORD thread : threads.second) {
        HWND window = nullptr;
        EnumThreadWindows(thread, FirstWindow, reinterpret_cast<LPARAM>(&window));
        DWORD_PTR result = 0;
        if (window)
            SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, kStepTimeoutMs, &result);
    }
}

BOOL CALLBACK FindDrawnDefault(HWND child, LPARAM found) {
    char name[16] = {};
    const LONG_PTR style = GetWindowLongPtrA(child, GWL_STYLE);
    if (GetClassNameA(child, name, sizeof name) > 0 && lstrcmpiA(name, "Button") == 0 &&
        (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
        *reinterpret_cast<int*>(found) = static_cast<WORD>(GetDlgCtrlID(child));
        return FALSE;
    }
    return TRUE;
}

// Where the keyboard focus is in the active window, and which push button is drawn as the
// default: "focus PAGE CONTROL DEFAULT" for a page, "focus box BUTTON" for a message box (0
// for none), nothing for the folder browser.
std::optional<std::string> FocusLine(HWND active) {
    if (!active || pg::drive::IsFolderBrowser(active)) return std::nullopt;
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(GetWindowThreadProcessId(active, nullptr), &info);
    const HWND focus = info.hwndFocus;
    // Ids are words in a template (a label's 0xFFFF reads back as -1).
    const int focusId =
        focus && IsChild(active, focus) ? static_cast<WORD>(GetDlgCtrlID(focus)) : 0;
    const int page = TemplateOf(active);
    if (page == 0) return TranscriptLine("focus", {"box", std::to_string(focusId)});
    int drawnDefault = 0;
    EnumChildWindows(active, FindDrawnDefault, reinterpret_cast<LPARAM>(&drawnDefault));
    return TranscriptLine(
        "focus", {std::to_string(page), std::to_string(focusId), std::to_string(drawnDefault)});
}

class Driver {
  public:
    Driver(DWORD process, HANDLE installer, pg::drive::KeySignals keys,
           pg::drive::DriverShared* shared, std::string transcript, HANDLE transcriptLock)
        : process_(process),
          installer_(installer),
          keys_(keys),
          shared_(shared),
          requestMessage_(RegisterWindowMessageA(pg::drive::kRequestMessage)),
          transcript_(std::move(transcript)),
          transcriptLock_(transcriptLock) {}

    // A step that was begun but cannot be finished (keys typed but not taken): why, else "".
    const std::string& failure() const { return failure_; }

    // The program's work goes on in a process it started (see FollowStarted).
    void Follow(DWORD process, HANDLE handle) {
        process_ = process;
        installer_ = handle;
    }

    // One attempt at a step: true when it was carried out (or what it waits for is there).
    bool Try(const Step& step) {
        HWND active = ActiveWindow(process_);
        const bool isBrowser = active && pg::drive::IsFolderBrowser(active);
        const bool isBox = active && !isBrowser && TemplateOf(active) == 0;
        switch (step.kind) {
            case Step::Kind::Click:
            case Step::Kind::Type: {
                if (!active || isBox || isBrowser) return false;
                HWND control = UsableControl(active, step.id);
                if (!control) return false;
                if (step.kind == Step::Kind::Click) {
                    SendAndSettle(control, BM_CLICK, 0, 0);
                } else {
                    SendAndSettle(control, WM_SETTEXT, 0,
                                  reinterpret_cast<LPARAM>(step.text.c_str()));
                }
                return true;
            }
            case Step::Kind::Answer: {
                if (!active || !isBox) return false;
                HWND button = UsableControl(active, step.id);
                if (!button) return false;
                SendAndSettle(button, BM_CLICK, 0, 0);
                return true;
            }
            case Step::Kind::Key:
                return PressKey(active, step);
            case Step::Kind::Keys:
                return PressKeys(active, step);
            case Step::Kind::Close:
                if (!active) return false;
                PostMessageA(active, WM_SYSCOMMAND, SC_CLOSE, 0);
                return true;
            case Step::Kind::ExpectPage:
                return active && !isBox && !isBrowser && TemplateOf(active) == step.id;
            case Step::Kind::WaitText:
                return ShowedText(isBox || isBrowser ? nullptr : active, step.id, step.text);
            case Step::Kind::Browse:
                return isBrowser && AnswerBrowser(active, step);
            case Step::Kind::Shot:
                return active && Shoot(active, step.text);
        }
        return false;
    }

  private:
    // The keys go to whichever window of the installer has the focus, as a person's would; the
    // step waits only until the installer shows a window that takes input. Before the keys,
    // once the installer has handled everything before them, where the focus and the drawn
    // default are is recorded: what each key found.
    bool PressKey(HWND active, const Step& step) {
        if (!active) return false;
        const pg::drive::Chord chord = step.letter ? pg::drive::ChordOfLetter(step.letter, step.alt)
                                                   : pg::drive::ChordOfKey(step.key);
        if (chord.empty()) {
            failure_ = "the keyboard has no such key";
            return true;
        }
        WaitUntilHandled(process_);
        active = ActiveWindow(process_);
        if (!active) return false;
        if (const auto line = FocusLine(active); line && !transcript_.empty())
            AppendToTranscript(*line);
        if (GetForegroundWindow() != active) SetForegroundWindow(active);
        std::string why;
        if (!pg::drive::TypeChord(
                chord, active, keys_, installer_, kStepTimeoutMs,
                [this] { WaitUntilHandled(process_); }, why))
            failure_ = why;
        return true;
    }

    // A text typed one key at a time, each key handled before the next, with where the focus
    // is recorded once before the first.
    bool PressKeys(HWND active, const Step& step) {
        if (!active) return false;
        WaitUntilHandled(process_);
        active = ActiveWindow(process_);
        if (!active) return false;
        if (const auto line = FocusLine(active); line && !transcript_.empty())
            AppendToTranscript(*line);
        for (char c : step.text) {
            const pg::drive::Chord chord = pg::drive::ChordOfLetter(c, false);
            if (chord.empty()) {
                failure_ = std::string("the keyboard has no key for '") + c + "'";
                return true;
            }
            active = ActiveWindow(process_);
            if (!active) {
                failure_ = "no window of the installer took the keys";
                return true;
            }
            if (GetForegroundWindow() != active) SetForegroundWindow(active);
            std::string why;
            if (!pg::drive::TypeChord(
                    chord, active, keys_, installer_, kStepTimeoutMs,
                    [this] { WaitUntilHandled(process_); }, why)) {
                failure_ = why;
                return true;
            }
        }
        return true;
    }

    // The folder browser answered: a path selected and OK pressed, or Cancel.
    bool AnswerBrowser(HWND browser, const Step& step) {
        HWND ok = UsableControl(browser, IDOK);
        HWND cancel = UsableControl(browser, IDCANCEL);
        if (step.cancel) {
            if (!cancel) return false;
            SendAndSettle(cancel, BM_CLICK, 0, 0);
            return true;
        }
        if (!ok) return false;
        if (!Request(browser, pg::drive::kSelectFolder, step.text)) return true;
        SendAndSettle(ok, BM_CLICK, 0, 0);
        return true;
    }

    // The picture is taken inside the installer (the watch DLL draws the window on its own
    // thread), and is there once the request has been handled.
    bool Shoot(HWND active, const std::string& file) {
        DeleteFileA(file.c_str());
        if (Request(active, pg::drive::kSavePicture, file) &&
            GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES)
            failure_ = "no picture was saved in " + file;
        return true;
    }

    // Hands a request with its path to the watch DLL in the installer, and waits until the
    // window's thread has carried it out.
    bool Request(HWND window, WPARAM kind, const std::string& path) {
        if (path.size() >= sizeof shared_->path) {
            failure_ = "the path is too long";
            return false;
        }
        std::memcpy(shared_->path, path.c_str(), path.size() + 1);
        DWORD_PTR result = 0;
        if (!SendMessageTimeoutA(window, requestMessage_, kind, 0, SMTO_NORMAL, kStepTimeoutMs,
                                 &result)) {
            failure_ = "the installer did not take the request";
            return false;
        }
        return true;
    }

    void AppendToTranscript(const std::string& line) {
        HANDLE file =
            CreateFileA(transcript_.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return;
        const std::string whole = line + "\n";
        DWORD written = 0;
        // Abandoned (the installer ended while it held it) still means held by us now.
        WaitForSingleObject(transcriptLock_, INFINITE);
        WriteFile(file, whole.data(), static_cast<DWORD>(whole.size()), &written, nullptr);
        ReleaseMutex(transcriptLock_);
        CloseHandle(file);
    }

    // Whether control id of the active page shows the text now, or any control of that id was
    // given a text holding it since the script began (every text counts, however briefly
    // shown, as on the stand-in).
    bool ShowedText(HWND page, int id, const std::string& text) {
        HWND control = page ? GetDlgItem(page, id) : nullptr;
        if (control && TextOf(control).find(text) != std::string::npos) return true;
        ReadNewEvents();
        const auto given = given_.find(id);
        if (given == given_.end()) return false;
        for (const std::string& shown : given->second)
            if (shown.find(TranscriptLine("", {text}).substr(1)) != std::string::npos) return true;
        return false;
    }

    // Takes in the transcript lines written since the last look: the texts given to controls,
    // by control id.
    void ReadNewEvents() {
        std::ifstream in(transcript_, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(readUpTo_));
        std::string added((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::size_t lastEnd = added.rfind('\n');
        if (lastEnd == std::string::npos) return;
        readUpTo_ += lastEnd + 1;
        std::istringstream lines(added.substr(0, lastEnd + 1));
        for (std::string line; std::getline(lines, line);) {
            // "text<TAB>page<TAB>control<TAB>text"
            if (line.rfind("text\t", 0) != 0) continue;
            const std::size_t control = line.find('\t', 5);
            const std::size_t shown =
                control == std::string::npos ? control : line.find('\t', control + 1);
            if (shown == std::string::npos) continue;
            given_[std::atoi(line.c_str() + control + 1)].insert(line.substr(shown + 1));
        }
    }

    DWORD process_;
    HANDLE installer_;
    pg::drive::KeySignals keys_;
    pg::drive::DriverShared* shared_;  // what the watch DLL reads a request's path from
    UINT requestMessage_;
    std::string transcript_;
    HANDLE transcriptLock_;  // held for each line written (see kTranscriptLockSuffix)
    std::string failure_;
    std::size_t readUpTo_ = 0;
    std::map<int, std::set<std::string>> given_;  // texts given, by control id
};

std::string Variable(const char* name) {
    char value[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableA(name, value, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::string(value, length) : std::string();
}

std::string BesideThisProgram(const char* name) {
    char self[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string path(self, length);
    return path.substr(0, path.find_last_of("\\/") + 1) + name;
}

// A program that starts another one to do its work and ends (the product's uninstaller runs
// from a temporary copy of itself): the process it started, opened in place of its own.
// False when it started none that still runs.
bool FollowStarted(PROCESS_INFORMATION& program) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    HANDLE started = nullptr;
    DWORD id = 0;
    for (BOOL more = Process32First(snapshot, &entry); more && !started;
         more = Process32Next(snapshot, &entry)) {
        if (entry.th32ParentProcessID != program.dwProcessId) continue;
        id = entry.th32ProcessID;
        started = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE,
                              FALSE, id);
    }
    CloseHandle(snapshot);
    if (!started) return false;
    CloseHandle(program.hProcess);
    program.hProcess = started;
    program.dwProcessId = id;
    return true;
}

// A global hook with one of the watch DLL's procedures, which brings the DLL into the installer.
HHOOK Hook(HMODULE watch, const char* procedure, int kind) {
    FARPROC exported = watch ? GetProcAddress(watch, procedure) : nullptr;
    auto hookProc = reinterpret_cast<HOOKPROC>(reinterpret_cast<void (*)()>(exported));
    return hookProc ? SetWindowsHookExA(kind, hookProc, watch, 0) : nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pgdrive PATH\\setup.exe\n");
        return 2;
    }
    std::vector<Step> steps;
    if (const std::string script = Variable("PGSETUP_SCRIPT"); !script.empty()) {
        std::string error;
        auto parsed = pg::script::ParseScript(ReadFile(script), error);
        if (!parsed) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 2;
        }
        steps = std::move(*parsed);
    }
    const std::string transcript = Variable("PGSETUP_TRANSCRIPT");
    if (!transcript.empty()) std::ofstream(transcript, std::ios::binary | std::ios::trunc);

    // The watch DLL's semaphores for keys and the memory shared with it, named for this run;
    // the installer inherits the name through the environment.
    const std::string keySignal = pg::drive::KeySignalName(GetCurrentProcessId());
    HANDLE sharedMapping =
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                           sizeof(pg::drive::DriverShared), (keySignal + "-shared").c_str());
    auto* shared = sharedMapping ? static_cast<pg::drive::DriverShared*>(
                                       MapViewOfFile(sharedMapping, FILE_MAP_WRITE, 0, 0, 0))
                                 : nullptr;
    const pg::drive::KeySignals keys{
        CreateSemaphoreA(nullptr, 0, 0x7fffffff, keySignal.c_str()),
        CreateSemaphoreA(nullptr, 0, 0x7fffffff, (keySignal + "-up").c_str()),
        shared ? &shared->keyTag : nullptr};
    HANDLE transcriptLock =
        CreateMutexA(nullptr, FALSE, (keySignal + pg::drive::kTranscriptLockSuffix).c_str());
    const auto closeKeys = [&] {
        if (transcriptLock) CloseHandle(transcriptLock);
        if (keys.presses) CloseHandle(keys.presses);
        if (keys.releases) CloseHandle(keys.releases);
        if (shared) UnmapViewOfFile(shared);
        if (sharedMapping) CloseHandle(sharedMapping);
    };
    if (!keys.presses || !keys.releases || !shared || !transcriptLock ||
        !SetEnvironmentVariableA(pg::drive::kKeySignalVariable, keySignal.c_str())) {
        std::fprintf(stderr, "cannot make the key semaphores or the transcript lock (error %lu)\n",
                     GetLastError());
        closeKeys();
        return 2;
    }
    HMODULE watch = LoadLibraryA(BesideThisProgram("pgwatch.dll").c_str());
    HHOOK hook = Hook(watch, "WatchWindows", WH_CALLWNDPROC);
    HHOOK inputHook = hook ? Hook(watch, "WatchInput", WH_GETMESSAGE) : nullptr;
    if (!hook || !inputHook) {
        std::fprintf(stderr, "cannot watch the installer's windows (error %lu)\n", GetLastError());
        if (hook) UnhookWindowsHookEx(hook);
        closeKeys();
        return 2;
    }

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION installer{};
    std::string commandLine(1, '"');
    commandLine.append(argv[1]).push_back('"');
    if (!CreateProcessA(argv[1], commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &installer)) {
        std::fprintf(stderr, "cannot start %s (error %lu)\n", argv[1], GetLastError());
        UnhookWindowsHookEx(inputHook);
        UnhookWindowsHookEx(hook);
        closeKeys();
        return 2;
    }

    Driver driver(installer.dwProcessId, installer.hProcess, keys, shared, transcript,
                  transcriptLock);
    int exitCode = -1;
    for (const Step& step : steps) {
        const ULONGLONG deadline = GetTickCount64() + kStepTimeoutMs;
        bool done = false;
        while (!done && GetTickCount64() < deadline) {
            done = driver.Try(step);
            if (!driver.failure().empty()) {
                std::fprintf(stderr, "script line %d '%s': %s\n", step.line, step.source.c_str(),
                             driver.failure().c_str());
                break;
            }
            if (!done && WaitForSingleObject(installer.hProcess, 50) == WAIT_OBJECT_0) {
                if (FollowStarted(installer)) {
                    driver.Follow(installer.dwProcessId, installer.hProcess);
                    continue;
                }
                // Ended: everything it wrote is in the transcript now, and a text it gave just
                // before it ended may have come after the look above. One last look.
                done = driver.Try(step);
                break;
            }
        }
        if (!driver.failure().empty()) {
            exitCode = 3;
            break;
        }
        if (!done) {
            std::fprintf(stderr, "script line %d: cannot carry out '%s'\n", step.line,
                         step.source.c_str());
            exitCode = 3;
            break;
        }
    }
    if (exitCode == 3) {
        TerminateProcess(installer.hProcess, 3);
    } else if (WaitForSingleObject(installer.hProcess, kStepTimeoutMs) != WAIT_OBJECT_0) {
        std::fprintf(stderr, "the installer did not end after the last step\n");
        TerminateProcess(installer.hProcess, 3);
        exitCode = 3;
    }
    WaitForSingleObject(installer.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(installer.hProcess, &code);
    if (exitCode != 3) exitCode = static_cast<int>(code);
    if (!transcript.empty())
        AppendLine(transcript, TranscriptLine("exit", {std::to_string(exitCode)}));
    CloseHandle(installer.hThread);
    CloseHandle(installer.hProcess);
    UnhookWindowsHookEx(inputHook);
    UnhookWindowsHookEx(hook);
    closeKeys();
    return exitCode;
}
