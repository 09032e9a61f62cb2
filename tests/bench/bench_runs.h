// The measured runs: each prepares a fresh machine root untimed and times one thing.
#pragma once

#include <string>

namespace pg::bench {

struct BenchConfig {
    std::string medium;  // the sample medium (source tree)
    std::string work;    // scratch folder on the same filesystem as the medium
    std::string setup;   // the setup executable
};

// RunInstall with no page into a fresh machine root; leaves the root for the rollback run.
double TimeInstall(const BenchConfig& config, const std::string& root);
// Replays the uninstall file of the install in root as a journal and rolls it back.
double TimeRollback(const std::string& root);
// RunInstall driven by a progress page in the model: status lines and bar on every record.
double TimeInstallWithPage(const BenchConfig& config, const std::string& root);

// cp -a of the medium into dest; rm -rf of it.
double TimeCopyTree(const BenchConfig& config, const std::string& dest);
double TimeRemoveTree(const std::string& dest);

struct ProgramRun {
    double seconds = 0;
    long maxRssKiB = 0;
    int exitCode = -1;
};
// The whole setup program, scripted, no view: start to Exit after a complete install.
ProgramRun TimeWholeProgram(const BenchConfig& config, const std::string& root);
// Start-up to the first page shown (the page is then closed).
ProgramRun TimeStartUp(const BenchConfig& config, const std::string& root);

}  // namespace pg::bench
