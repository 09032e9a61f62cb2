// The measured runs: each prepares a fresh machine root untimed and times one thing.
#pragma once

#include "platform/tuning.h"

#include <string>

namespace pg::bench {

struct BenchConfig {
    std::string medium;   // the sample medium (source tree)
    std::string work;     // scratch folder on the same filesystem as the medium
    std::string setup;    // the setup executable
    std::string product;  // the product tree alone, which the references copy (PrepareProductTree)
};

// A copy of the medium without the installer's own files (setup and its view module), which
// the manifest does not list: what an install copies, and so what the references copy.
void PrepareProductTree(BenchConfig* config);

// A run's wall-clock time and the CPU time the process spent in it (every thread, user and
// system): the CPU time does not wait for the disk, so a small cost shows above the noise.
struct Measured {
    double seconds = 0;
    double cpuSeconds = 0;
};

// RunInstall with no page into a fresh machine root; leaves the root for the rollback run.
// The switches the in-process runs open their machines with: the environment's, unless a
// comparison changes one.
tuning::Switches& BenchSwitches();

Measured TimeInstall(const BenchConfig& config, const std::string& root);
// Replays the uninstall file of the install in root as a journal and rolls it back; the CPU
// time is this process's, which runs nothing else meanwhile.
Measured TimeRollback(const std::string& root);
// RunInstall driven by a progress page in the model: status lines and bar on every record.
Measured TimeInstallWithPage(const BenchConfig& config, const std::string& root);

// The crash-safe floor (pgsetup_floor_copy) of the product tree into dest.
double TimeFloorCopy(const BenchConfig& config, const std::string& dest);
// cp -a of the product tree into dest (its CPU time in *cpuSeconds, when given); rm -rf of it.
double TimeCopyTree(const BenchConfig& config, const std::string& dest,
                    double* cpuSeconds = nullptr);
double TimeRemoveTree(const std::string& dest, double* cpuSeconds = nullptr);
// tar -cf of the product tree (not timed), then tar -xf of that archive into a fresh dest.
void MakeArchive(const BenchConfig& config, const std::string& archive);
double TimeExtract(const std::string& archive, const std::string& dest);

// The work an install does beyond the floor's copy, each piece timed on its own on a machine
// that one install has filled (wall-clock seconds for the whole install's worth).
struct ExtraWork {
    double probes = 0;         // the probe of each file's destination folder before its copy
    double journal = 0;        // a journal entry for each thing created, and their release
    double record = 0;         // each entry's line in the run's recovery record (PG.REC)
    double registrations = 0;  // the DLLs' registrations: each loaded, its hive rewrites
    int probeCount = 0, entryCount = 0, dllCount = 0;
};
ExtraWork TimeExtraWork(const BenchConfig& config, const std::string& root);

struct ProgramRun {
    double seconds = 0;
    long maxRssKiB = 0;
    int exitCode = -1;
    double cpuSeconds = 0;  // user and system, every thread
};
// How the program is run: no view, or the offscreen Qt view; on any processor or on one.
struct ProgramMode {
    bool view = false;
    bool oneProcessor = false;
};
// The whole setup program, scripted: start to Exit after a complete install.
ProgramRun TimeWholeProgram(const BenchConfig& config, const std::string& root,
                            ProgramMode mode = {});
// The memory the design itself lays out, in bytes: the compiled table of the setup program
// (read from its symbols), and the journal of the install in root as the heap holds it (an
// entry and its path copy, each a heap block, for every line of its uninstall file).
double CompiledTableBytes(const std::string& setup);
double JournalBytes(const std::string& root);
// Start-up to the first page shown (the page is then closed).
ProgramRun TimeStartUp(const BenchConfig& config, const std::string& root);

}  // namespace pg::bench
