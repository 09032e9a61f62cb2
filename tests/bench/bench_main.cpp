// pgsetup_bench: the install of the sample medium against plain copies of the same tree, each
// against its reference in the same round, printed as ratios (the median of --runs rounds).
//   pgsetup_bench [--runs N] [--medium DIR] [--setup FILE] [--work DIR] [--only PARTS]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/bench/bench_process.h"
#include "tests/bench/bench_runs.h"

namespace {

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Medians of the measurement and of its reference, and the median of the rounds' ratios.
void Row(const char* what, double seconds, double reference, const char* refName, double ratio,
         double goal) {
    std::printf("%-44s %8.1f ms   %-10s %8.1f ms   ratio %5.2f", what, seconds * 1e3, refName,
                reference * 1e3, ratio);
    if (goal > 0) std::printf("   goal <= %.2f %s", goal, ratio <= goal ? "met" : "MISSED");
    std::printf("\n");
}

// A measurement and its reference, the reference first on swapped rounds.
template <typename Measure, typename Reference>
void InOrder(bool swap, Measure measure, Reference reference) {
    if (swap) reference();
    measure();
    if (!swap) reference();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace pg::bench;
    int runs = 5;
    std::string only;
    BenchConfig config{PGSETUP_MEDIUM_DIR, PGSETUP_BENCH_WORK_DIR, PGSETUP_MEDIUM_DIR "/setup"};
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
        if (arg == "--runs")
            runs = std::max(1, std::atoi(value().c_str()));
        else if (arg == "--medium")
            config.medium = value();
        else if (arg == "--setup")
            config.setup = value();
        else if (arg == "--work")
            config.work = value();
        else if (arg == "--only")
            only = "," + value() + ",";
        else {
            std::fprintf(stderr,
                         "usage: %s [--runs N] [--medium DIR] [--setup FILE] [--work DIR]\n"
                         "          [--only install,page,program]\n",
                         argv[0]);
            return 2;
        }
    }
    // --only: the parts to measure (a profiler then sees nothing else); all by default.
    auto wanted = [&](const char* part) {
        return only.empty() || only.find("," + std::string(part) + ",") != std::string::npos;
    };
    RemoveTree(config.work);
    std::filesystem::create_directories(config.work);
    std::printf("pgsetup_bench: medium %s, %d runs each (median)\n\n", config.medium.c_str(), runs);

    // Each measurement is paired with its reference in the same round, and the order of the
    // two swaps from round to round, so a slow stretch of the disk (writeback of an earlier
    // round, another process) weighs on both sides alike. The ratio printed is the median of
    // the rounds' own ratios.
    std::vector<double> install, copy, rollback, remove, withPage, noPage, program, programCopies,
        startup;
    std::vector<double> installRatio, rollbackRatio, pageRatio, programRatio;
    long programRss = 0, startupRss = 0;
    for (int run = -1; run < runs; ++run) {  // run -1 warms the caches and is not counted
        const bool swap = run % 2 != 0;
        std::string tag = std::to_string(run + 1);
        std::string root = config.work + "/install-" + tag;
        std::string copyDest = config.work + "/copy-" + tag;
        // Each tree is removed right after it was made, before anything writes it back, as a
        // cancel removes what its run has just written.
        double tCopy = 0, tInstall = 0, tRollback = 0, tRemove = 0;
        auto copyAndRemove = [&] {
            tCopy = TimeCopyTree(config, copyDest);
            tRemove = TimeRemoveTree(copyDest);
        };
        if (wanted("install")) {
            InOrder(
                swap,
                [&] {
                    tInstall = TimeInstall(config, root);
                    tRollback = TimeRollback(root);
                },
                copyAndRemove);
            RemoveTree(root);
        }

        std::string pageRoot = config.work + "/page-" + tag;
        std::string plainRoot = config.work + "/plain-" + tag;
        double tPage = 0, tPlain = 0;
        if (wanted("page")) {
            InOrder(
                swap, [&] { tPage = TimeInstallWithPage(config, pageRoot); },
                [&] { tPlain = TimeInstall(config, plainRoot); });
            RemoveTree(pageRoot);
            RemoveTree(plainRoot);
        }

        std::string programRoot = config.work + "/program-" + tag;
        std::string programCopy = config.work + "/program-copy-" + tag;
        double tProgramCopy = 0;
        ProgramRun whole, start;
        if (wanted("program")) {
            InOrder(
                swap, [&] { whole = TimeWholeProgram(config, programRoot); },
                [&] { tProgramCopy = TimeCopyTree(config, programCopy); });
            RemoveTree(programRoot);
            RemoveTree(programCopy);
            std::string startRoot = config.work + "/start-" + tag;
            start = TimeStartUp(config, startRoot);
            RemoveTree(startRoot);
        }
        if (run < 0) continue;
        install.push_back(tInstall);
        copy.push_back(tCopy);
        rollback.push_back(tRollback);
        remove.push_back(tRemove);
        withPage.push_back(tPage);
        noPage.push_back(tPlain);
        program.push_back(whole.seconds);
        programCopies.push_back(tProgramCopy);
        startup.push_back(start.seconds);
        installRatio.push_back(tInstall / tCopy);
        rollbackRatio.push_back(tRollback / tRemove);
        pageRatio.push_back(tPage / tPlain);
        programRatio.push_back(whole.seconds / tProgramCopy);
        programRss = std::max(programRss, whole.maxRssKiB);
        startupRss = std::max(startupRss, start.maxRssKiB);
    }

    if (wanted("install")) {
        Row("install (RunInstall, no page)", Median(install), Median(copy), "cp -a",
            Median(installRatio), 1.25);
        Row("rollback of that install", Median(rollback), Median(remove), "rm -rf",
            Median(rollbackRatio), 1.25);
    }
    if (wanted("page")) {
        Row("install with a progress page", Median(withPage), Median(noPage), "no page",
            Median(pageRatio), 1.10);
    }
    if (wanted("program")) {
        Row("whole setup program, scripted, no view", Median(program), Median(programCopies),
            "cp -a", Median(programRatio), 0);
        std::printf("%-44s %8.1f ms\n", "start-up to the first page (then close)",
                    Median(startup) * 1e3);
        std::printf("%-44s %8.1f MiB (start-up alone %.1f MiB)\n",
                    "peak memory of the whole program", static_cast<double>(programRss) / 1024.0,
                    static_cast<double>(startupRss) / 1024.0);
    }
    RemoveTree(config.work);
    return 0;
}
