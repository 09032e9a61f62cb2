// SHELL32 ShellExecuteA: a folder opened in the desktop's file manager. Every request is
// recorded as a "shell" event; the file manager is started only when a display is there.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/files/host_files.h"
#include "platform/testing.h"
#include "platform/ui/host.h"
#include "platform/win32.h"

extern char** environ;

namespace {

// ShellExecuteA results: above 32 is success, the rest are error codes.
constexpr UINT_PTR kStarted = 42;
constexpr UINT_PTR SE_ERR_FNF = 2;
constexpr UINT_PTR SE_ERR_NOASSOC = 31;

HINSTANCE Result(UINT_PTR code) {
    return reinterpret_cast<HINSTANCE>(code);
}

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

// A person can see what is opened: a display, and Qt not told to draw off screen.
bool DisplayPresent() {
    if (!IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY")) return false;
    const char* qpa = std::getenv("QT_QPA_PLATFORM");
    if (qpa == nullptr) return true;
    std::string platform(qpa);
    platform = platform.substr(0, platform.find(':'));  // "vnc:size=..." and the like
    return platform != "offscreen" && platform != "minimal" && platform != "vnc";
}

// Starts the file manager on the folder, without a shell, and reaps it when it ends.
bool StartFileManager(const std::string& hostFolder) {
    std::string program = "xdg-open";
    std::string argument = hostFolder;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return true;
}

}  // namespace

extern "C" HINSTANCE ShellExecuteA(HWND /*window*/, LPCSTR operation, LPCSTR file,
                                   LPCSTR /*parameters*/, LPCSTR /*directory*/,
                                   int /*showCommand*/) {
    if (file == nullptr) return Result(SE_ERR_FNF);
    std::string verb = operation != nullptr ? operation : "open";
    pg::ui::EmitEvent({"shell", {verb, file}});

    if (pg::faults::ShouldFail("ShellExecuteA", file)) return Result(SE_ERR_FNF);
    // Only folders are opened here, with the two verbs that show a folder.
    if (verb != "explore" && verb != "open") return Result(SE_ERR_NOASSOC);
    // What the lookup found beneath the drive; the file manager, another program, is given the
    // host folder to show.
    auto resolved = pg::machine::Resolve(file);
    if (!resolved || !resolved->exists) return Result(SE_ERR_FNF);
    if (!S_ISDIR(resolved->st.st_mode)) return Result(SE_ERR_NOASSOC);

    if (DisplayPresent() && !StartFileManager(resolved->path)) return Result(SE_ERR_NOASSOC);
    return Result(kStarted);
}
