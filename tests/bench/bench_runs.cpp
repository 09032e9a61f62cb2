/*
 * Times the in-process installs and rollback, the whole setup program, and the reference tools
 * (cp, tar, rm, the floor copy) they are compared with. The in-process installs go through
 * PrepareMachine, which sets the engine's globals and the current machine root; the program runs
 * go through RunSetup, which hands a child the root and a script in its environment. A failed step
 * ends the bench through Check, so no figure comes from a run known to have failed. Order matters:
 * TimeRollback and JournalBytes need a root that already holds an install, and PrepareProductTree
 * must run before the copies and MakeArchive, which read config.product.
 */
#include "tests/bench/bench_runs.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "engine/globals.h"
#include "engine/install_run.h"
#include "engine/manifest.h"
#include "engine/paths.h"
#include "engine/placement.h"
#include "journal/journal.h"
#include "journal/recovery_record.h"
#include "journal/uninstall_reader.h"
#include "platform/files/machine.h"
#include "platform/ui/host.h"
#include "platform/win32.h"
#include "system/shell_folders.h"
#include "tests/bench/bench_process.h"
#include "tests/support/run_page.h"
#include "wizard/feedback.h"
#include "wizard/resources.h"

namespace pg::bench {
namespace {

// PrepareMachine installs here and the later readers look for PG.UNI beneath it, so both sides
// have to keep using this one constant.
constexpr const char* kTarget = "C:\\Program Files\\Pelm\\Pageglow";

// Ends the whole process with code 1, so code after a call may rely on the condition. std::exit
// does not unwind the stack: destructors of the callers' locals do not run.
void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "pgsetup_bench: %s\n", what);
        std::exit(1);
    }
}

// A fresh machine with the target folder made, as the Confirm page leaves it.
void PrepareMachine(const BenchConfig& config, const std::string& root) {
    pg::machine::UseRoot(root, BenchSwitches());
    std::snprintf(g_targetDir, sizeof(g_targetDir), "%s", kTarget);
    // The medium lies outside the machine: it is reached through a drive, as setup's own is.
    const std::string medium = pg::machine::AddMediumDrive(config.medium);
    Check(!medium.empty(), "the medium cannot be given a drive");
    std::snprintf(g_sourceDir, sizeof(g_sourceDir), "%s", medium.c_str());
    CreateDirectoryChain(g_targetDir, nullptr, nullptr);
    g_hInstance = InstanceOfResources(&g_resourceTable);
    // Both values outlive a run; without the reset a second install in the same process would
    // start with what the first one left.
    g_cancelRequested.store(0, std::memory_order_relaxed);
    g_progressPos.store(0, std::memory_order_relaxed);
}

// The stream is a temporary that closes at the end of its statement, so the script is flushed
// before the path is returned and a child can read it at once. An older script of the same name is
// overwritten.
std::string WriteScript(const BenchConfig& config, const char* name, const char* steps) {
    std::string path = config.work + "/" + name;
    std::ofstream(path) << steps;
    return path;
}

// The first processor this bench may run on: a bench pinned to the quiet processors (taskset
// -c 12-14) keeps its one-processor runs there too, off the processors that builds use.
std::string FirstAllowedProcessor() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &allowed)) return std::to_string(cpu);
    }
    // Reached when the mask cannot be read or holds no processor. With the mask 12-14 the loop has
    // already returned "12".
    return "0";
}

// Boots the machine and settles the disk untimed, then runs setup once. The exit code is returned
// unchecked, so each caller has to test it.
ProgramRun RunSetup(const BenchConfig& config, const std::string& root, const std::string& script,
                    ProgramMode mode = {}, bool measureMemory = true) {
    pg::machine::UseRoot(root, BenchSwitches());  // booted before the clock starts
    Settle();
    std::vector<std::string> argv{config.setup};
    // Gives, for example, taskset -c 12 SETUP. taskset replaces itself with the program, so the
    // exit code and CPU time are still those of one process.
    if (mode.oneProcessor) argv.insert(argv.begin(), {"taskset", "-c", FirstAllowedProcessor()});
    std::vector<std::string> env{"PGSETUP_MACHINE=" + root, "PGSETUP_SCRIPT=" + script};
    env.push_back(mode.view ? "QT_QPA_PLATFORM=offscreen" : "PGSETUP_VIEW=none");
    // A run with the view is never measured for memory, whatever the caller asks.
    ProcessResult r = RunProcess(argv, env, measureMemory && !mode.view);
    // Filled by position, and ProgramRun orders its fields differently from ProcessResult. The two
    // times are both doubles, so swapping them would still compile.
    return {r.seconds, r.maxRssKiB, r.exitCode, r.cpuSeconds};
}

}  // namespace

// The environment is read once, at the first call. The reference lets a comparison change a
// switch, which then holds for each later UseRoot that is passed these switches.
tuning::Switches& BenchSwitches() {
    static tuning::Switches switches = tuning::FromEnvironment();
    return switches;
}

Measured TimeInstall(const BenchConfig& config, const std::string& root) {
    PrepareMachine(config, root);
    Settle();
    double cpu = CpuNow();
    double start = Now();
    int result = RunInstall(nullptr, g_sourceDir, g_targetDir);
    // Braced initialisers are evaluated left to right, so the wall clock stops before CpuNow is
    // called. As it also started last, neither CPU reading falls inside the wall-clock time.
    Measured m{Now() - start, CpuNow() - cpu};
    Check(result == 1, "the install did not complete");
    // A run whose sources cannot be reached completes too, having placed nothing.
    Check(GetFileAttributesA((std::string(kTarget) + "\\PageGlow.exe").c_str()) !=
              INVALID_FILE_ATTRIBUTES,
          "the install placed no files");
    return m;
}

Measured TimeRollback(const std::string& root) {
    pg::machine::UseRoot(root, BenchSwitches());
    UninstallFileText uni;
    UninstallReadResult read = ReadUninstallFile((std::string(kTarget) + "\\PG.UNI").c_str(), &uni);
    // Exactly one block is required, since only the first is replayed and the entries of a second
    // would be left out.
    Check(read.status == UninstallRead::Read && uni.blocks.size() == 1, "no uninstall file");
    const std::vector<UninstallEntry>& lines = uni.blocks.front().entries;  // newest first
    Check(!lines.empty(), "the uninstall file lists nothing");
    // The sentinel marks the bottom of the list and lives on this stack frame, so head must not
    // outlive the function.
    JournalEntry sentinel{JOURNAL_END};
    JournalEntry* head = &sentinel;
    // Each push becomes the new head, so the lines are walked backwards: a file listing C, B, A is
    // pushed as A, B, C and leaves C, the newest, at the head.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        head = JournalPush(head, it->kind, it->path.c_str());
    double cpu = CpuNow();
    double start = Now();
    int result = RollbackJournal(&head);
    Measured m{Now() - start, CpuNow() - cpu};
    // A head back at the sentinel shows that every pushed entry has been taken off the list.
    Check(result == 1 && head == &sentinel, "the rollback did not finish");
    return m;
}

Measured TimeInstallWithPage(const BenchConfig& config, const std::string& root) {
    PrepareMachine(config, root);
    Settle();
    double cpu = CpuNow();
    double start = Now();
    INT_PTR result = DialogBoxParamA(g_hInstance, MAKEINTRESOURCEA(IDD_PROGRESS), nullptr,
                                     pg::test::RunPageProc, 0);
    // Read as soon as the dialog returns, so that waiting for the worker thread to end is not
    // counted as install time.
    double elapsed = Now() - start;
    pg::ui::JoinCreatedThreads();  // the worker's CPU time is in once it has ended
    Measured m{elapsed, CpuNow() - cpu};
    Check(result == 1, "the install with a page did not complete");
    return m;
}

void PrepareProductTree(BenchConfig* config) {
    config->product = config->work + "/product";
    // cp -a into an existing folder would put the medium inside it, one level too deep, instead of
    // making the folder its copy.
    RemoveTree(config->product);
    ProcessResult r = RunProcess({"cp", "-a", config->medium, config->product});
    Check(r.exitCode == 0, "cp -a of the medium failed");
    // The names the manifest generator leaves out of every manifest.
    for (const char* own : {"setup", "setup_view.so"})
        std::filesystem::remove(config->product + "/" + own);
}

// dest must not exist yet: the helper makes it itself and fails otherwise. The time includes the
// helper's own start, as it does for cp, tar and rm.
double TimeFloorCopy(const BenchConfig& config, const std::string& dest) {
    Settle();
    ProcessResult r = RunProcess({PGSETUP_FLOOR_COPY, config.product, dest});
    Check(r.exitCode == 0, "pgsetup_floor_copy failed");
    return r.seconds;
}

// dest must not exist, or cp would nest the tree inside it and a later copy would not be the same
// work.
double TimeCopyTree(const BenchConfig& config, const std::string& dest, double* cpuSeconds) {
    Settle();
    ProcessResult r = RunProcess({"cp", "-a", config.product, dest});
    Check(r.exitCode == 0, "cp -a failed");
    if (cpuSeconds) *cpuSeconds = r.cpuSeconds;
    return r.seconds;
}

void MakeArchive(const BenchConfig& config, const std::string& archive) {
    // With -C and "." the names are stored relative to the tree, so extraction fills dest
    // directly, with no product folder in between.
    ProcessResult r = RunProcess({"tar", "-cf", archive, "-C", config.product, "."});
    Check(r.exitCode == 0, "tar -cf failed");
}

double TimeExtract(const std::string& archive, const std::string& dest) {
    // tar -C needs the folder to exist; it is made before the clock starts.
    std::filesystem::create_directories(dest);
    Settle();
    ProcessResult r = RunProcess({"tar", "-xf", archive, "-C", dest});
    Check(r.exitCode == 0, "tar -xf failed");
    return r.seconds;
}

// rm -rf also exits with 0 when dest is missing, so the figure means something only if the caller
// has just made the tree.
double TimeRemoveTree(const std::string& dest, double* cpuSeconds) {
    ProcessResult r = RunProcess({"rm", "-rf", dest});
    Check(r.exitCode == 0, "rm -rf failed");
    if (cpuSeconds) *cpuSeconds = r.cpuSeconds;
    return r.seconds;
}

ExtraWork TimeExtraWork(const BenchConfig& config, const std::string& root) {
    PrepareMachine(config, root);
    Check(RunInstall(nullptr, g_sourceDir, g_targetDir) == 1, "the install did not complete");
    char systemDir[kPathSize];
    char fontsDir[kPathSize];
    // When the buffer is too small the call returns the size it needs, so a length of kPathSize or
    // more is a failure too.
    const UINT length = GetSystemDirectoryA(systemDir, kPathSize);
    Check(length > 0 && length < static_cast<UINT>(kPathSize) &&
              GetFontsDir(fontsDir, kPathSize) != 0,
          "no system or fonts folder");
    ExtraWork work;

    // The probe that each file's placement makes of its destination folder, in the run's order.
    std::vector<std::string> folders, dlls;
    // Folders are not made unique: ten files in one folder give ten probes. An entry flagged both
    // system and font counts as system.
    for (std::int32_t i = 0; i < g_manifestCount; ++i) {
        const ManifestEntry& entry = g_manifest[i];
        if ((entry.flags & (ENTRY_SKIP | ENTRY_DIRECTORY)) != 0) continue;
        if (entry.flags & ENTRY_SYSTEM) {
            folders.emplace_back(systemDir);
            if (entry.flags & ENTRY_DLL) dlls.push_back(std::string(systemDir) + "\\" + entry.name);
        } else if (entry.flags & ENTRY_FONT) {
            folders.emplace_back(fontsDir);
        } else {
            // Joined with no separator, so entry.dir has to bring its own leading backslash.
            folders.push_back(std::string(g_targetDir) + entry.dir);
        }
    }
    WIN32_FIND_DATAA found;
    // The folder strings were built beforehand, so the clock covers only the probes and their
    // checks.
    double start = Now();
    for (const std::string& folder : folders) Check(ProbePath(folder.c_str(), &found), "no folder");
    work.probes = Now() - start;
    work.probeCount = static_cast<int>(folders.size());

    // What the run journaled, as its uninstall file lists it: pushed again, then released;
    // alone, and with the recovery record open in a folder of its own.
    UninstallFileText uni;
    ReadUninstallFile((std::string(kTarget) + "\\PG.UNI").c_str(), &uni);
    Check(!uni.blocks.empty(), "no uninstall file");
    const std::vector<UninstallEntry>& lines = uni.blocks.front().entries;
    auto journalAll = [&](bool withRecord) {
        const char* recordDir = "C:\\bench-record";
        Check(withRecord ? CreateDirectoryA(recordDir, nullptr) != 0 : true, "no record folder");
        JournalEntry sentinel{JOURNAL_END};
        JournalEntry* head = &sentinel;
        Settle();
        double begun = Now();
        std::uint64_t tooLarge = 0;
        if (withRecord) OpenRecoveryRecord(&g_recoveryRecord, recordDir, &head, &tooLarge);
        for (auto it = lines.rbegin(); it != lines.rend(); ++it)
            JournalRecord(&head, it->kind, it->path.c_str());
        if (withRecord) CloseRecoveryRecord(&g_recoveryRecord);
        JournalRelease(&head);
        double took = Now() - begun;
        if (withRecord) RemoveDirectoryA(recordDir);
        return took;
    };
    work.journal = journalAll(false);
    // The second pass repeats the journal work, so the difference is the record's share, its
    // opening and closing included. With 9 ms alone, 12 ms gives 3 ms; 8 ms, possible through
    // noise, gives 0.
    work.record = std::max(0.0, journalAll(true) - work.journal);
    work.entryCount = static_cast<int>(lines.size());

    // The registrations, again, each DLL unregistered first: loaded, its keys written and the
    // hive rewritten as in the run.
    for (const std::string& dll : dlls) Check(UnregisterDll(dll.c_str()) == 1, "no unregistration");
    // Keeps the writes of the unregistrations above out of the registrations' time.
    Settle();
    start = Now();
    for (const std::string& dll : dlls) Check(RegisterDll(dll.c_str()) == 1, "no registration");
    work.registrations = Now() - start;
    work.dllCount = static_cast<int>(dlls.size());
    return work;
}

ProgramRun TimeWholeProgram(const BenchConfig& config, const std::string& root, ProgramMode mode) {
    std::string script = WriteScript(config, "install.script",
                                     "click 1001\nclick 1001\nclick 1007\nanswer Yes\n"
                                     "expect-page 109\nclick 1014\n");
    // Memory is measured by default here, but with mode.view RunSetup skips it and maxRssKiB
    // carries no measurement.
    ProgramRun run = RunSetup(config, root, script, mode);
    Check(run.exitCode == 0, "setup did not exit with 0");
    return run;
}

double CompiledTableBytes(const std::string& setup) {
    const std::string out =
        std::filesystem::temp_directory_path() / ("pgsetup_bench_nm." + std::to_string(getpid()));
    // The shell is there for the redirection, since RunProcess does not return the program's
    // output.
    ProcessResult r = RunProcess({"sh", "-c", "nm -S --defined-only '" + setup + "' > " + out});
    Check(r.exitCode == 0, "nm failed");
    std::ifstream in(out);
    std::string line;
    double bytes = 0;
    while (std::getline(in, line)) {  // address, size, type, name (a symbol with no size has 3)
        std::istringstream fields(line);
        std::string address, size, type, name;
        // A size field of 0000000000000a00 is hexadecimal and gives 2560 bytes. A line with only
        // three fields fails the fourth read and is passed over.
        if (fields >> address >> size >> type >> name && name == "g_manifest")
            bytes = static_cast<double>(std::stoull(size, nullptr, 16));
    }
    std::remove(out.c_str());
    // Zero means that no line matched, as with a stripped program, whose symbols are gone.
    Check(bytes > 0, "no g_manifest in the setup program's symbols");
    return bytes;
}

double JournalBytes(const std::string& root) {
    pg::machine::UseRoot(root);
    UninstallFileText uni;
    UninstallReadResult read = ReadUninstallFile((std::string(kTarget) + "\\PG.UNI").c_str(), &uni);
    Check(read.status == UninstallRead::Read && !uni.blocks.empty(), "no uninstall file");
    // The heap's block for n bytes: n and its 8-byte header, rounded up to 16, at least 32.
    auto block = [](std::size_t n) { return std::max<std::size_t>(32, (n + 8 + 15) / 16 * 16); };
    // A path of 30 characters takes 31 bytes with its terminator: (31 + 23) / 16 * 16 = 48. One of
    // 5 characters comes to 16 and is raised to 32.
    double bytes = 0;
    for (const UninstallEntry& entry : uni.blocks.back().entries)
        bytes += static_cast<double>(block(sizeof(JournalEntry)) + block(entry.path.size() + 1));
    return bytes;
}

ProgramRun TimeStartUp(const BenchConfig& config, const std::string& root) {
    std::string script = WriteScript(config, "startup.script", "expect-page 101\nclose\n");
    // Timed on its own: a few milliseconds, where the memory probe's own start would show.
    ProgramRun run = RunSetup(config, root, script, {}, false);
    Check(run.exitCode == 0, "setup did not exit with 0");
    // A root of its own, so that this run does not start on a machine the timed run has already
    // used. Only its memory figure is kept; both times stay those of the first run.
    ProgramRun memory = RunSetup(config, root + "-memory", script);
    Check(memory.exitCode == 0, "setup did not exit with 0");
    run.maxRssKiB = memory.maxRssKiB;
    return run;
}

}  // namespace pg::bench
