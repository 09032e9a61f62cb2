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
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/script/steps.h"
#include "platform/ui/host.h"
#include "tests/windows/installer_windows.h"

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

class Driver {
  public:
    Driver(DWORD process, std::string transcript)
        : process_(process), transcript_(std::move(transcript)) {}

    // The program's work goes on in a process it started (see FollowStarted).
    void Follow(DWORD process) { process_ = process; }

    // One attempt at a step: true when it was carried out (or what it waits for is there).
    bool Try(const Step& step) {
        HWND active = ActiveWindow(process_);
        const bool isBox = active && TemplateOf(active) == 0;
        switch (step.kind) {
            case Step::Kind::Click:
            case Step::Kind::Type: {
                if (!active || isBox) return false;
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
                return PressKey(active, step.key);
            case Step::Kind::Close:
                if (!active) return false;
                PostMessageA(active, WM_SYSCOMMAND, SC_CLOSE, 0);
                return true;
            case Step::Kind::ExpectPage:
                return active && !isBox && TemplateOf(active) == step.id;
            case Step::Kind::WaitText:
                return active && !isBox && ShowedText(active, step.id, step.text);
            case Step::Kind::Browse:
            case Step::Kind::Shot:
                return false;  // no folder browser or picture on this side yet
        }
        return false;
    }

  private:
    bool PressKey(HWND active, int key) {
        if (!active) return false;
        switch (static_cast<pg::ui::Key>(key)) {
            case pg::ui::Key::Enter: {
                const LRESULT defId = SendMessageA(active, DM_GETDEFID, 0, 0);
                if (HIWORD(defId) != DC_HASDEFID) return true;  // no default button: nothing
                HWND button = UsableControl(active, LOWORD(defId));
                if (button) SendAndSettle(button, BM_CLICK, 0, 0);
                return true;
            }
            case pg::ui::Key::Escape:
                PostMessageA(active, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                return true;
            case pg::ui::Key::AltF4:
                PostMessageA(active, WM_SYSCOMMAND, SC_CLOSE, 0);
                return true;
            default:
                return false;  // focus keys are not driven on this side yet
        }
    }

    // Whether control id of the active page shows the text now, or was given it since the
    // page opened (every text counts, however briefly shown).
    bool ShowedText(HWND page, int id, const std::string& text) {
        HWND control = GetDlgItem(page, id);
        if (control && TextOf(control) == text) return true;
        ReadNewEvents();
        const auto given = given_.find(TemplateOf(page));
        return given != given_.end() &&
               given->second.count(TranscriptLine(std::to_string(id), {text})) != 0;
    }

    // Takes in the transcript lines written since the last look: the texts given to each
    // page's controls since that page last opened.
    void ReadNewEvents() {
        std::ifstream in(transcript_, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(readUpTo_));
        std::string added((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::size_t lastEnd = added.rfind('\n');
        if (lastEnd == std::string::npos) return;
        readUpTo_ += lastEnd + 1;
        std::istringstream lines(added.substr(0, lastEnd + 1));
        for (std::string line; std::getline(lines, line);) {
            const std::size_t first = line.find('\t');
            if (first == std::string::npos) continue;
            const std::string kind = line.substr(0, first);
            const std::size_t second = line.find('\t', first + 1);
            const int templateId = std::atoi(line.c_str() + first + 1);
            if (kind == "open") {
                given_[templateId].clear();
            } else if (kind == "text" && second != std::string::npos) {
                given_[templateId].insert(line.substr(second + 1));  // "control<TAB>text"
            }
        }
    }

    DWORD process_;
    std::string transcript_;
    std::size_t readUpTo_ = 0;
    std::map<int, std::set<std::string>> given_;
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

    HMODULE watch = LoadLibraryA(BesideThisProgram("pgwatch.dll").c_str());
    FARPROC exported = watch ? GetProcAddress(watch, "WatchWindows") : nullptr;
    auto hookProc = reinterpret_cast<HOOKPROC>(reinterpret_cast<void (*)()>(exported));
    HHOOK hook = hookProc ? SetWindowsHookExA(WH_CALLWNDPROC, hookProc, watch, 0) : nullptr;
    if (!hook) {
        std::fprintf(stderr, "cannot watch the installer's windows (error %lu)\n", GetLastError());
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
        UnhookWindowsHookEx(hook);
        return 2;
    }

    Driver driver(installer.dwProcessId, transcript);
    int exitCode = -1;
    for (const Step& step : steps) {
        const ULONGLONG deadline = GetTickCount64() + kStepTimeoutMs;
        bool done = false;
        while (!done && GetTickCount64() < deadline) {
            done = driver.Try(step);
            if (!done && WaitForSingleObject(installer.hProcess, 50) == WAIT_OBJECT_0) {
                if (!FollowStarted(installer)) break;
                driver.Follow(installer.dwProcessId);
            }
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
    UnhookWindowsHookEx(hook);
    return exitCode;
}
