#include "tests/bench/bench_runs.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "engine/globals.h"
#include "engine/install_run.h"
#include "engine/placement.h"
#include "journal/journal.h"
#include "journal/uninstall_reader.h"
#include "platform/files/machine.h"
#include "platform/ui/host.h"
#include "platform/win32.h"
#include "tests/bench/bench_process.h"
#include "tests/support/run_page.h"
#include "wizard/feedback.h"
#include "wizard/resources.h"

namespace pg::bench {
namespace {

constexpr const char* kTarget = "C:\\Program Files\\Pelm\\Pageglow";

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "pgsetup_bench: %s\n", what);
        std::exit(1);
    }
}

// A fresh machine with the target folder made, as the Confirm page leaves it.
void PrepareMachine(const BenchConfig& config, const std::string& root) {
    pg::machine::UseRoot(root);
    std::snprintf(g_targetDir, sizeof(g_targetDir), "%s", kTarget);
    // The medium lies outside the machine: it is reached through a drive, as setup's own is.
    const std::string medium = pg::machine::AddMediumDrive(config.medium);
    Check(!medium.empty(), "the medium cannot be given a drive");
    std::snprintf(g_sourceDir, sizeof(g_sourceDir), "%s", medium.c_str());
    CreateDirectoryChain(g_targetDir, nullptr, nullptr);
    g_hInstance = InstanceOfResources(&g_resourceTable);
    g_cancelRequested.store(0, std::memory_order_relaxed);
    g_progressPos.store(0, std::memory_order_relaxed);
}

std::string WriteScript(const BenchConfig& config, const char* name, const char* steps) {
    std::string path = config.work + "/" + name;
    std::ofstream(path) << steps;
    return path;
}

ProgramRun RunSetup(const BenchConfig& config, const std::string& root, const std::string& script) {
    pg::machine::UseRoot(root);  // booted before the clock starts
    Settle();
    ProcessResult r = RunProcess({config.setup}, {"PGSETUP_MACHINE=" + root, "PGSETUP_VIEW=none",
                                                  "PGSETUP_SCRIPT=" + script});
    return {r.seconds, r.maxRssKiB, r.exitCode};
}

}  // namespace

double TimeInstall(const BenchConfig& config, const std::string& root) {
    PrepareMachine(config, root);
    Settle();
    double start = Now();
    int result = RunInstall(nullptr, g_sourceDir, g_targetDir);
    double elapsed = Now() - start;
    Check(result == 1, "the install did not complete");
    // A run whose sources cannot be reached completes too, having placed nothing.
    Check(GetFileAttributesA((std::string(kTarget) + "\\PageGlow.exe").c_str()) !=
              INVALID_FILE_ATTRIBUTES,
          "the install placed no files");
    return elapsed;
}

double TimeRollback(const std::string& root) {
    pg::machine::UseRoot(root);
    UninstallFileText uni;
    UninstallReadResult read = ReadUninstallFile((std::string(kTarget) + "\\PG.UNI").c_str(), &uni);
    Check(read.status == UninstallRead::Read && uni.blocks.size() == 1, "no uninstall file");
    const std::vector<UninstallEntry>& lines = uni.blocks.front().entries;  // newest first
    Check(!lines.empty(), "the uninstall file lists nothing");
    JournalEntry sentinel{JOURNAL_END, nullptr, nullptr};
    JournalEntry* head = &sentinel;
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        head = JournalPush(head, it->kind, it->path.c_str());
    double start = Now();
    int result = RollbackJournal(&head);
    double elapsed = Now() - start;
    Check(result == 1 && head == &sentinel, "the rollback did not finish");
    return elapsed;
}

double TimeInstallWithPage(const BenchConfig& config, const std::string& root) {
    PrepareMachine(config, root);
    Settle();
    double start = Now();
    INT_PTR result = DialogBoxParamA(g_hInstance, MAKEINTRESOURCEA(IDD_PROGRESS), nullptr,
                                     pg::test::RunPageProc, 0);
    double elapsed = Now() - start;
    Check(result == 1, "the install with a page did not complete");
    pg::ui::JoinCreatedThreads();
    return elapsed;
}

double TimeCopyTree(const BenchConfig& config, const std::string& dest) {
    Settle();
    ProcessResult r = RunProcess({"cp", "-a", config.medium, dest});
    Check(r.exitCode == 0, "cp -a failed");
    return r.seconds;
}

double TimeRemoveTree(const std::string& dest) {
    ProcessResult r = RunProcess({"rm", "-rf", dest});
    Check(r.exitCode == 0, "rm -rf failed");
    return r.seconds;
}

ProgramRun TimeWholeProgram(const BenchConfig& config, const std::string& root) {
    std::string script = WriteScript(config, "install.script",
                                     "click 1001\nclick 1001\nclick 1007\nanswer Yes\n"
                                     "expect-page 109\nclick 1014\n");
    ProgramRun run = RunSetup(config, root, script);
    Check(run.exitCode == 0, "setup did not exit with 0");
    return run;
}

ProgramRun TimeStartUp(const BenchConfig& config, const std::string& root) {
    std::string script = WriteScript(config, "startup.script", "expect-page 101\nclose\n");
    ProgramRun run = RunSetup(config, root, script);
    Check(run.exitCode == 0, "setup did not exit with 0");
    return run;
}

}  // namespace pg::bench
