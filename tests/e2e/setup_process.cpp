/*
 * Starts a setup or uninstaller as a child process, feeds it a script file and turns the
 * transcript it writes into events. Start writes the script, builds the environment and spawns the
 * child; Wait blocks until the child has ended, then reads its output and transcript; Run joins
 * the two. The work folder is the link between them: the script, transcript and output have fixed
 * names in it, so runs that overlap need a folder each. Between Start and Wait, EventsSoFar may be
 * polled to see how far the child has got.
 */
#include "tests/e2e/setup_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/files/machine.h"
#include "platform/tuning.h"
#include "tests/support/machine_fixture.h"

// POSIX leaves it to the program to declare this.
extern char** environ;

namespace pg::e2e {

namespace {

// Each scripted step of a child may wait this long; a child that outlives that by this much
// has hung.
constexpr auto kStepBound = std::chrono::seconds(240);
// Counted once from the call that waits for the child, not per step. It is a minute longer than
// kStepBound, so a first step that hangs can still fail with its own message.
constexpr auto kWatchdog = std::chrono::minutes(5);

// Matches by prefix: "PGSETUP_" drops the whole family, while the names ending in '=' drop just
// that variable, so "DISPLAY=:0" goes and "DISPLAY_X=1" would stay.
bool IsReplaced(const std::string& entry) {
    static const char* const kNames[] = {"PGSETUP_",
                                         "QT_QPA_PLATFORM=", "DISPLAY=", "WAYLAND_DISPLAY="};
    for (const char* name : kNames)
        if (entry.rfind(name, 0) == 0) return true;
    return false;
}

// The parent's environment without anything that would steer the child elsewhere (no display,
// so the shell opens no file manager), plus this run's settings.
std::vector<std::string> ChildEnvironment(const SetupRun& run, const std::string& scriptPath,
                                          const std::string& transcriptPath) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (!IsReplaced(*e)) env.emplace_back(*e);
    env.push_back("PGSETUP_MACHINE=" + run.machineRoot);
    // The child runs on the stack this test opened its machine with.
    for (std::string& entry : tuning::AsEnvironment(machine::Tuning()))
        env.push_back(std::move(entry));
    env.push_back("PGSETUP_SCRIPT=" + scriptPath);
    env.push_back("PGSETUP_TRANSCRIPT=" + transcriptPath);
    if (run.view == View::None)
        env.push_back("PGSETUP_VIEW=none");
    else
        env.push_back("QT_QPA_PLATFORM=offscreen");
    if (!run.winver.empty()) env.push_back("PGSETUP_WINVER=" + run.winver);
    // A step's own bound only turns a hang into a failure message, before the watchdog would:
    // under a sanitizer on a loaded machine a step of a whole install can take minutes.
    env.push_back("PGSETUP_SCRIPT_STEP_SECONDS=" + std::to_string(kStepBound.count()));
    // Under ThreadSanitizer, Qt's own event queue (not built with it) would be reported.
    if (run.view == View::Offscreen && std::getenv("TSAN_OPTIONS") == nullptr)
        env.push_back("TSAN_OPTIONS=suppressions=" PGSETUP_E2E_SOURCE_DIR "/../tsan-qt.supp");
    return env;
}

// waitpid takes no time limit, so a helper thread blocks in it while this one waits on the
// condition with the watchdog's bound. timedOut is set on expiry and otherwise left as the caller
// had it.
int WaitForChild(pid_t pid, bool& timedOut) {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    int status = 0;
    std::thread waiter([&] {
        int s = 0;
        while (waitpid(pid, &s, 0) < 0 && errno == EINTR) {
        }
        std::lock_guard lock(mutex);
        status = s;
        done = true;
        ended.notify_all();
    });
    {
        std::unique_lock lock(mutex);
        // The predicate covers a child that ended before this wait began, as well as spurious
        // wakeups.
        if (!ended.wait_for(lock, kWatchdog, [&] { return done; })) {
            timedOut = true;
            kill(pid, SIGKILL);
            // Waits again after the kill, so that the child is reaped and its status stored; the
            // wait releases the mutex, which the helper needs for that.
            ended.wait(lock, [&] { return done; });
        }
    }
    // The helper refers to this function's locals, so it must be finished before they go out of
    // scope.
    waiter.join();
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A child ended by SIGKILL (9) gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

std::string Unescape(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // A backslash before any other character, or at the very end, is copied as it stands.
        if (field[i] == '\\' && i + 1 < field.size() &&
            (field[i + 1] == 'n' || field[i + 1] == 't')) {
            out += field[i + 1] == 'n' ? '\n' : '\t';
            ++i;
        } else {
            out += field[i];
        }
    }
    return out;
}

}  // namespace

std::string BuildDir() {
    return PGSETUP_E2E_BUILD_DIR;
}

std::string SetupPath() {
    return BuildDir() + "/medium/setup";
}

SetupResult Run(const SetupRun& run) {
    return Wait(Start(run));
}

// Returns without waiting for the child. The work folder must exist already, as opening a file
// does not create it.
RunningSetup Start(const SetupRun& run) {
    const std::string scriptPath = run.workDir + "/script.txt";
    const std::string transcriptPath = run.workDir + "/transcript.txt";
    const std::string outputPath = run.workDir + "/output.txt";
    {
        // The inner scope closes the stream, so the whole script is on disk before the child
        // starts.
        std::ofstream script(scriptPath, std::ios::trunc);
        for (const auto& step : run.script) script << step << '\n';
    }
    // Otherwise EventsSoFar could report an earlier run's events from the same folder before this
    // child writes its own.
    std::remove(transcriptPath.c_str());

    std::vector<std::string> env = ChildEnvironment(run, scriptPath, transcriptPath);
    std::vector<char*> envp;
    // These pointers lead into the strings of env, which must stay unchanged until the spawn.
    for (auto& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    RunningSetup running;
    running.program = run.program.empty() ? SetupPath() : run.program;
    running.workDir = run.workDir;
    char* argv[] = {running.program.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // The actions run in the order added: output is opened first, then errors share its descriptor
    // and file offset, so neither overwrites the other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);

    pid_t pid = 0;
    int spawned = posix_spawn(&pid, running.program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns an error number on failure; pid then keeps its -1, which Wait checks.
    if (spawned == 0) running.pid = pid;
    return running;
}

// Call it once per started child, since the wait reaps the process.
SetupResult Wait(const RunningSetup& running) {
    SetupResult result;
    if (running.pid < 0) {
        result.output = "could not start " + running.program;
        return result;
    }
    result.exitCode = WaitForChild(running.pid, result.timedOut);
    result.output = pg::test::ReadHostFile(running.workDir + "/output.txt");
    result.events = EventsSoFar(running);
    return result;
}

std::vector<Event> EventsSoFar(const RunningSetup& running) {
    // While the child is running, the last line may be caught half written and is parsed like the
    // others.
    return ParseTranscript(pg::test::ReadHostFile(running.workDir + "/transcript.txt"));
}

// "open", "201" and "Title" parted by tabs give kind "open" and fields {"201", "Title"}. An empty
// line gives an event with an empty kind.
std::vector<Event> ParseTranscript(const std::string& text) {
    std::vector<Event> events;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        Event event;
        std::size_t start = 0;
        bool first = true;
        for (;;) {
            std::size_t tab = line.find('\t', start);
            // Split first, unescape after: an escaped tab inside a field must not divide it. For
            // the last field tab is npos, and substr cuts the oversized length at the line's end.
            std::string field = Unescape(line.substr(start, tab - start));
            if (first)
                event.kind = field;
            else
                event.fields.push_back(field);
            first = false;
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        events.push_back(event);
    }
    return events;
}

// GoogleTest finds this by argument lookup and uses it to print events in failed comparisons.
void PrintTo(const Event& event, std::ostream* out) {
    *out << event.kind;
    for (const auto& field : event.fields) *out << " | " << field;
}

std::string Describe(const std::vector<Event>& events) {
    std::string out;
    for (const auto& event : events) {
        out += event.kind;
        for (const auto& field : event.fields) out += " | " + field;
        out += '\n';
    }
    return out;
}

}  // namespace pg::e2e
