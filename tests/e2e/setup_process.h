// Runs the real setup executable as a child process, walked by a script, and reads back what
// it recorded.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace pg::e2e {

enum class View { None, Offscreen };

struct SetupRun {
    std::string machineRoot;          // PGSETUP_MACHINE
    std::vector<std::string> script;  // the scripted user's steps, one a line
    View view = View::None;
    std::string winver;   // PGSETUP_WINVER, when not empty
    std::string workDir;  // where the script, transcript and output go
    std::string program;  // the setup to run; SetupPath() when empty
};

struct Event {
    std::string kind;
    std::vector<std::string> fields;
    bool operator==(const Event&) const = default;
};
void PrintTo(const Event& event, std::ostream* out);

struct SetupResult {
    int exitCode = -1;          // 128 + signal when the child was killed
    bool timedOut = false;      // killed by the watchdog
    std::string output;         // standard output and error
    std::vector<Event> events;  // the transcript, in order
};

// This build's folder, and the installer on its sample medium.
std::string BuildDir();
std::string SetupPath();

// Runs the setup and waits for it to end (a watchdog kills a child that never does).
SetupResult Run(const SetupRun& run);

// The same in two halves, for a test that does something while the setup runs.
struct RunningSetup {
    int pid = -1;  // -1 when it could not be started
    std::string program;
    std::string workDir;
};
RunningSetup Start(const SetupRun& run);
SetupResult Wait(const RunningSetup& running);
// The transcript so far.
std::vector<Event> EventsSoFar(const RunningSetup& running);

// The transcript's escapes undone: the two characters \n become a line break.
std::vector<Event> ParseTranscript(const std::string& text);

// For failure messages: the transcript one event a line.
std::string Describe(const std::vector<Event>& events);

}  // namespace pg::e2e
