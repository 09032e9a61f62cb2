// pgsetup_bench: the install of the sample medium against plain copies of the same tree, each
// against its reference in the same run, printed as ratios (the median of --runs runs each).
//   pgsetup_bench [--runs N] [--medium DIR] [--setup FILE] [--work DIR]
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

void Row(const char* what, double seconds, double reference, const char* refName, double goal) {
    double ratio = seconds / reference;
    std::printf("%-44s %8.1f ms   %-10s %8.1f ms   ratio %5.2f", what, seconds * 1e3, refName,
                reference * 1e3, ratio);
    if (goal > 0) std::printf("   goal <= %.2f %s", goal, ratio <= goal ? "met" : "MISSED");
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    using namespace pg::bench;
    int runs = 5;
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
        else {
            std::fprintf(stderr,
                         "usage: %s [--runs N] [--medium DIR] [--setup FILE] [--work DIR]\n",
                         argv[0]);
            return 2;
        }
    }
    RemoveTree(config.work);
    std::filesystem::create_directories(config.work);
    std::printf("pgsetup_bench: medium %s, %d runs each (median)\n\n", config.medium.c_str(), runs);

    std::vector<double> install, copy, rollback, remove, withPage, program, startup;
    long programRss = 0, startupRss = 0;
    for (int run = -1; run < runs; ++run) {  // run -1 warms the caches and is not counted
        std::string tag = std::to_string(run + 1);
        std::string root = config.work + "/install-" + tag;
        std::string copyDest = config.work + "/copy-" + tag;
        double tInstall = TimeInstall(config, root);
        double tCopy = TimeCopyTree(config, copyDest);
        double tRollback = TimeRollback(root);
        double tRemove = TimeRemoveTree(copyDest);
        RemoveTree(root);

        std::string pageRoot = config.work + "/page-" + tag;
        double tPage = TimeInstallWithPage(config, pageRoot);
        RemoveTree(pageRoot);

        std::string programRoot = config.work + "/program-" + tag;
        ProgramRun whole = TimeWholeProgram(config, programRoot);
        RemoveTree(programRoot);
        std::string startRoot = config.work + "/start-" + tag;
        ProgramRun start = TimeStartUp(config, startRoot);
        RemoveTree(startRoot);
        if (run < 0) continue;
        install.push_back(tInstall);
        copy.push_back(tCopy);
        rollback.push_back(tRollback);
        remove.push_back(tRemove);
        withPage.push_back(tPage);
        program.push_back(whole.seconds);
        startup.push_back(start.seconds);
        programRss = std::max(programRss, whole.maxRssKiB);
        startupRss = std::max(startupRss, start.maxRssKiB);
    }

    double cp = Median(copy);
    Row("install (RunInstall, no page)", Median(install), cp, "cp -a", 1.25);
    Row("rollback of that install", Median(rollback), Median(remove), "rm -rf", 1.25);
    Row("install with a progress page", Median(withPage), Median(install), "no page", 1.10);
    Row("whole setup program, scripted, no view", Median(program), cp, "cp -a", 0);
    std::printf("%-44s %8.1f ms\n", "start-up to the first page (then close)",
                Median(startup) * 1e3);
    std::printf("%-44s %8.1f MiB (start-up alone %.1f MiB)\n", "peak memory of the whole program",
                static_cast<double>(programRss) / 1024.0, static_cast<double>(startupRss) / 1024.0);
    RemoveTree(config.work);
    return 0;
}
