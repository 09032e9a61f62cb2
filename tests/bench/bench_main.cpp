// pgsetup_bench: the install of the sample medium against plain copies of its product tree (the
// medium without the installer's own files) and against the crash-safe floor, each against its
// reference in the same round, printed as ratios (the median of --runs rounds, with the lowest
// and highest of the rounds' ratios as its spread); then the work setup does beyond the floor,
// each piece on its own.
//   pgsetup_bench [--runs N] [--scale K] [--medium DIR] [--setup FILE] [--work DIR]
//                 [--only PARTS] [--folder-cache off] [--fewer-calls off]
//                 [--unwatch-at-end off]
// --only calls: the install with the file calls' shortcuts off against on, in one round.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/files/host_files.h"
#include "tests/bench/bench_process.h"
#include "tests/bench/bench_runs.h"

namespace {

using pg::bench::BenchConfig;

// A round that never ends is an install waiting on a box that nobody answers (its medium
// changed under it, say: never rebuild a tree while its bench runs). The bench then fails
// instead of waiting for ever.
constexpr unsigned kRoundSeconds = 30 * 60;

void RoundTooLong(int) {
    static const char message[] =
        "pgsetup_bench: a round took over 30 minutes; an install is waiting on a box nobody "
        "answers (was the medium rebuilt meanwhile?)\n";
    (void)!write(STDERR_FILENO, message, sizeof message - 1);
    _exit(1);
}

// The value at fraction q of the sorted values, between neighbours.
double Quantile(std::vector<double> values, double q) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    double at = q * static_cast<double>(values.size() - 1);
    auto low = static_cast<size_t>(at);
    size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (at - static_cast<double>(low));
}
double Median(const std::vector<double>& values) {
    return Quantile(values, 0.5);
}

// The rounds of one measurement against its reference.
struct Series {
    std::vector<double> measured, reference, ratio;
    void Add(double m, double r) {
        measured.push_back(m);
        reference.push_back(r);
        ratio.push_back(m / r);
    }
};

double Lowest(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}
double Highest(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// Medians of the measurement and of its reference, the median of the rounds' ratios and the
// lowest and highest of those ratios.
void Row(const char* what, const Series& s, const char* refName, double goal,
         const char* unit = "ms") {
    if (s.ratio.empty()) return;
    double scale = std::string(unit) == "ms" ? 1e3 : 1;
    double ratio = Median(s.ratio);
    std::printf("%-40s %8.1f %-3s %-15s %8.1f %-3s ratio %5.2f (%4.2f-%4.2f)", what,
                Median(s.measured) * scale, unit, refName, Median(s.reference) * scale, unit, ratio,
                Lowest(s.ratio), Highest(s.ratio));
    if (goal > 0)
        std::printf("  goal <= %.2f %s", goal,
                    ratio <= goal ? "met" : ("MISSED by " + std::to_string(ratio - goal)).c_str());
    std::printf("\n");
}

void Value(const char* what, const std::vector<double>& values, const char* unit, double goal) {
    if (values.empty()) return;
    double median = Median(values);
    std::printf("%-40s %8.1f %-3s (%.1f-%.1f)", what, median, unit, Lowest(values),
                Highest(values));
    if (goal > 0)
        std::printf("  goal <= %.1f %s %s", goal, unit, median <= goal ? "met" : "MISSED");
    std::printf("\n");
}

// The work an install does beyond the floor's copy, each piece on its own (medians of the
// rounds), and what is left of the difference to the floor once they are taken away: setup's
// other costs, which may come to at most 2 % of the floor. The program's rest leaves out its
// start-up too.
void ExtraWorkRows(const Series& installFloor, const Series& programFloor,
                   const std::vector<double>& probes, const std::vector<double>& journal,
                   const std::vector<double>& record, const std::vector<double>& registrations,
                   const std::vector<double>& painting, const std::vector<double>& startup) {
    if (probes.empty()) return;
    std::printf("work beyond the floor's copy, each piece on its own:\n");
    Value("  the folder probe before each file", probes, "ms", 0);
    Value("  the journal", journal, "ms", 0);
    Value("  its PG.REC lines", record, "ms", 0);
    Value("  the DLLs' registrations (hive writes)", registrations, "ms", 0);
    Value("  painting the page, CPU time", painting, "ms", 0);
    // A piece whose median is below zero (the page's painting under load) is noise: none.
    auto cost = [](const std::vector<double>& values) {
        return values.empty() ? 0.0 : std::max(0.0, Median(values));
    };
    const double pieces =
        cost(probes) + cost(journal) + cost(record) + cost(registrations) + cost(painting);
    auto rest = [&](const char* what, const Series& s, double more) {
        if (s.ratio.empty()) return;
        const double floor = Median(s.reference) * 1e3;
        const double left = Median(s.measured) * 1e3 - floor - pieces - more;
        std::printf("  %-38s %8.1f ms = %5.1f %% of the floor  goal <= 2 %% %s\n", what, left,
                    100 * left / floor, left <= 0.02 * floor ? "met" : "MISSED");
    };
    rest("everything else, RunInstall", installFloor, 0);
    rest("everything else, whole program", programFloor, startup.empty() ? 0 : Median(startup));
}

// A measurement and its reference, the reference first on swapped rounds.
template <typename Measure, typename Reference>
void InOrder(bool swap, Measure measure, Reference reference) {
    if (swap) reference();
    measure();
    if (!swap) reference();
}

[[noreturn]] void Usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s [--runs N] [--scale K] [--medium DIR] [--setup FILE] [--work DIR]\n"
                 "          [--only install,page,program,extras,startup,view,memory,calls]\n"
                 "          [--folder-cache off] [--fewer-calls off] [--unwatch-at-end off]\n"
                 "calls (only when asked for): the install with the file calls' shortcuts off\n"
                 "          against the same with them on\n"
                 "--scale K runs on <build>/medium-xK (cmake -DPGSETUP_BENCH_SCALES=\"4;16\"):\n"
                 "          the parts program, startup and memory only\n"
                 "memory (only when asked for): the whole program's peak memory beside\n"
                 "          the compiled table and the journal's entries and paths\n",
                 program);
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace pg::bench;
    int runs = 5;
    int scale = 1;
    std::string only;
    BenchConfig config{PGSETUP_MEDIUM_DIR, PGSETUP_BENCH_WORK_DIR, PGSETUP_MEDIUM_DIR "/setup"};
    bool mediumGiven = false, setupGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
        if (arg == "--runs") {
            runs = std::max(1, std::atoi(value().c_str()));
        } else if (arg == "--scale") {
            scale = std::max(1, std::atoi(value().c_str()));
        } else if (arg == "--medium") {
            config.medium = value();
            mediumGiven = true;
        } else if (arg == "--setup") {
            config.setup = value();
            setupGiven = true;
        } else if (arg == "--work") {
            config.work = value();
        } else if (arg == "--only") {
            only = "," + value() + ",";
        } else if (arg == "--unwatch-at-end") {
            // setup's own off switch: its folder watches kept until its exit, which then waits
            // for the kernel to tear them down.
            if (value() != "off") Usage(argv[0]);
            setenv("PGSETUP_UNWATCH_AT_END", "off", 1);
        } else if (arg == "--folder-cache") {
            // The folder index's off switch, here and in every setup started: what it saves.
            if (value() != "off") Usage(argv[0]);
            setenv("PGSETUP_FOLDER_CACHE", "off", 1);
            BenchSwitches().folderCache = false;
        } else if (arg == "--fewer-calls") {
            // The file calls' use of their lookups' descriptors, off here and in every setup.
            if (value() != "off") Usage(argv[0]);
            setenv("PGSETUP_FEWER_CALLS", "off", 1);
            BenchSwitches().fewerCalls = false;
        } else {
            Usage(argv[0]);
        }
    }
    if (scale > 1) {
        // The in-process parts run the manifest compiled into this program, which is the 1x one.
        if (only.empty()) only = ",program,startup,";
        if (only.find(",install,") != std::string::npos ||
            only.find(",page,") != std::string::npos || only.find(",view,") != std::string::npos ||
            only.find(",calls,") != std::string::npos)
            Usage(argv[0]);
        std::string dir = PGSETUP_BUILD_DIR "/medium-x" + std::to_string(scale);
        if (!mediumGiven) config.medium = dir;
        if (!setupGiven) config.setup = dir + "/setup";
        if (!std::filesystem::exists(config.setup)) {
            std::fprintf(stderr, "pgsetup_bench: no %s: configure with -DPGSETUP_BENCH_SCALES=%d\n",
                         config.setup.c_str(), scale);
            return 2;
        }
    }
    // --only: the parts to measure (a profiler then sees nothing else); all by default.
    auto wanted = [&](const char* part) {
        // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "," + string + ",".
        std::string key = ",";
        key += part;
        key += ',';
        return only.empty() || only.find(key) != std::string::npos;
    };
    const bool memoryWanted = only.find(",memory,") != std::string::npos;
    const bool callsWanted =
        only.find(",calls,") != std::string::npos && BenchSwitches().fewerCalls;
    RemoveTree(config.work);
    std::filesystem::create_directories(config.work);
    PrepareProductTree(&config);
    const std::string archive = config.work + "/medium.tar";
    if (wanted("program")) MakeArchive(config, archive);
    std::printf("pgsetup_bench: medium %s (%dx), %d rounds each: medians, (lowest-highest)%s%s\n\n",
                config.medium.c_str(), scale, runs,
                BenchSwitches().folderCache ? "" : ", folder cache off",
                BenchSwitches().fewerCalls ? "" : ", fewer calls off");

    // Each measurement is paired with its reference in the same round, and the order of the
    // two swaps from round to round, so a slow stretch of the disk (writeback of an earlier
    // round, another process) weighs on both sides alike. The ratio printed is the median of
    // the rounds' own ratios.
    Series install, installFloor, programFloor, floorCopy, installCpu, calls, callsCpu, rollback,
        rollbackCpu, page, programCopy, programTar, programRollback, programRollbackCpu, view,
        viewCpu;
    std::vector<double> probes, journal, record, registrations, painting, startup, startupCpu,
        programRss, startupRss, memoryRss, tableMiB, journalMiB, restMiB;
    signal(SIGALRM, RoundTooLong);
    for (int run = -1; run < runs; ++run) {  // run -1 warms the caches and is not counted
        alarm(kRoundSeconds);
        const bool swap = run % 2 != 0;
        const bool counted = run >= 0;
        std::string tag = std::to_string(run + 1);
        auto path = [&](const char* what) { return config.work + "/" + what + "-" + tag; };

        if (wanted("install")) {
            // Each tree is removed right after it was made, before anything writes it back, as
            // a cancel removes what its run has just written.
            Measured tInstall, tRollback;
            double tCopy = 0, cpuCopy = 0, tRemove = 0, cpuRemove = 0, tFloor = 0;
            InOrder(
                swap,
                [&] {
                    tInstall = TimeInstall(config, path("install"));
                    tRollback = TimeRollback(path("install"));
                },
                [&] {
                    tCopy = TimeCopyTree(config, path("copy"), &cpuCopy);
                    tRemove = TimeRemoveTree(path("copy"), &cpuRemove);
                    tFloor = TimeFloorCopy(config, path("floor"));
                    RemoveTree(path("floor"));
                });
            RemoveTree(path("install"));
            if (counted) {
                install.Add(tInstall.seconds, tCopy);
                installFloor.Add(tInstall.seconds, tFloor);
                floorCopy.Add(tFloor, tCopy);
                installCpu.Add(tInstall.cpuSeconds, cpuCopy);
                rollback.Add(tRollback.seconds, tRemove);
                rollbackCpu.Add(tRollback.cpuSeconds, cpuRemove);
            }
        }

        if (callsWanted) {
            // What the file calls' shortcuts save: the same install without them and with them.
            Measured without, with;
            InOrder(
                swap,
                [&] {
                    BenchSwitches().fewerCalls = false;
                    without = TimeInstall(config, path("calls-off"));
                    BenchSwitches().fewerCalls = true;
                },
                [&] { with = TimeInstall(config, path("calls-on")); });
            RemoveTree(path("calls-off"));
            RemoveTree(path("calls-on"));
            if (counted) {
                calls.Add(without.seconds, with.seconds);
                callsCpu.Add(without.cpuSeconds, with.cpuSeconds);
            }
        }

        if (wanted("page")) {
            // CPU time: the page's cost is a few microseconds a record, below the disk's noise.
            Measured withPage, plain;
            InOrder(
                swap, [&] { withPage = TimeInstallWithPage(config, path("page")); },
                [&] { plain = TimeInstall(config, path("plain")); });
            RemoveTree(path("page"));
            RemoveTree(path("plain"));
            if (counted) {
                page.Add(withPage.cpuSeconds, plain.cpuSeconds);
                painting.push_back((withPage.cpuSeconds - plain.cpuSeconds) * 1e3);
            }
        }

        if (wanted("program")) {
            ProgramRun whole;
            Measured tRollback;
            double tCopy = 0, tExtract = 0, tRemove = 0, cpuRemove = 0, tFloor = 0;
            InOrder(
                swap,
                [&] {
                    whole = TimeWholeProgram(config, path("program"));
                    tRollback = TimeRollback(path("program"));
                },
                [&] {
                    tCopy = TimeCopyTree(config, path("program-copy"));
                    tRemove = TimeRemoveTree(path("program-copy"), &cpuRemove);
                    tExtract = TimeExtract(archive, path("program-tar"));
                    tFloor = TimeFloorCopy(config, path("program-floor"));
                    RemoveTree(path("program-floor"));
                });
            RemoveTree(path("program"));
            RemoveTree(path("program-tar"));
            if (counted) {
                programCopy.Add(whole.seconds, tCopy);
                programTar.Add(whole.seconds, tExtract);
                programFloor.Add(whole.seconds, tFloor);
                programRollback.Add(tRollback.seconds, tRemove);
                programRollbackCpu.Add(tRollback.cpuSeconds, cpuRemove);
                programRss.push_back(static_cast<double>(whole.maxRssKiB) / 1024.0);
            }
        }

        if (wanted("extras")) {
            ExtraWork extra = TimeExtraWork(config, path("extras"));
            RemoveTree(path("extras"));
            if (counted) {
                probes.push_back(extra.probes * 1e3);
                journal.push_back(extra.journal * 1e3);
                record.push_back(extra.record * 1e3);
                registrations.push_back(extra.registrations * 1e3);
            }
        }

        if (wanted("startup")) {
            ProgramRun start = TimeStartUp(config, path("start"));
            RemoveTree(path("start"));
            RemoveTree(path("start") + "-memory");
            if (counted) {
                startup.push_back(start.seconds * 1e3);
                startupCpu.push_back(start.cpuSeconds * 1e3);
                startupRss.push_back(static_cast<double>(start.maxRssKiB) / 1024.0);
            }
        }

        if (memoryWanted) {
            // The peak against what the design lays out: the compiled table, which the program
            // reads from its file, and the journal's entries with their path copies.
            ProgramRun whole = TimeWholeProgram(config, path("memory"));
            const double entries = JournalBytes(path("memory")) / (1024.0 * 1024.0);
            const double table = CompiledTableBytes(config.setup) / (1024.0 * 1024.0);
            RemoveTree(path("memory"));
            if (counted) {
                const double peak = static_cast<double>(whole.maxRssKiB) / 1024.0;
                memoryRss.push_back(peak);
                tableMiB.push_back(table);
                journalMiB.push_back(entries);
                restMiB.push_back(peak - table - entries);
            }
        }

        if (wanted("view")) {
            // On one processor: the view's drawing cannot hide on a processor the install
            // leaves idle.
            ProgramRun withView, without;
            InOrder(
                swap,
                [&] {
                    withView = TimeWholeProgram(config, path("view"), {true, true});
                },
                [&] {
                    without = TimeWholeProgram(config, path("noview"), {false, true});
                });
            RemoveTree(path("view"));
            RemoveTree(path("noview"));
            if (counted) {
                view.Add(withView.seconds, without.seconds);
                // What the view costs whatever else the machine runs: both on one processor.
                viewCpu.Add(withView.cpuSeconds, without.cpuSeconds);
            }
        }
    }

    Row("install (RunInstall, no page)", install, "cp -a", 1.0);
    // The CPU time the waits for the disk leave out: what the calls themselves cost.
    Row("  the same, CPU time", installCpu, "cp -a, CPU", 0);
    Row("  the same", installFloor, "floor", 0);
    Row("the floor (pgsetup_floor_copy)", floorCopy, "cp -a", 0);
    Row("rollback of that install", rollback, "rm -rf", 1.0);
    Row("  the same, CPU time", rollbackCpu, "rm -rf, CPU", 0);
    Row("install with the fewer calls off", calls, "on", 0);
    Row("  the same, CPU time", callsCpu, "on, CPU", 0);
    Row("install with a progress page, CPU time", page, "no page, CPU", 1.10);
    Row("whole setup program, scripted, no view", programCopy, "cp -a", 1.0);
    Row("  the same", programTar, "tar -xf", 1.3);
    Row("  the same", programFloor, "floor", 0);
    Row("  rollback of its install (PG.UNI)", programRollback, "rm -rf", 1.0);
    Row("    the same, CPU time", programRollbackCpu, "rm -rf, CPU", 0);
    Row("offscreen view, one processor", view, "no view", 1.10);
    Row("  the same, CPU time", viewCpu, "no view, CPU", 0);
    Value("start-up to the first page, no view", startup, "ms", 5.0);
    Value("  its CPU time, every thread", startupCpu, "ms", 0);
    ExtraWorkRows(installFloor, programFloor, probes, journal, record, registrations, painting,
                  startup);
    // At 16x the compiled table and the journal alone pass 8 MiB: the memory part sets them apart.
    Value("peak memory of the whole program", programRss, "MiB", scale >= 16 ? 0 : 8.0);
    Value("  of start-up alone", startupRss, "MiB", 0);
    Value("peak memory (memory part)", memoryRss, "MiB", 0);
    Value("  the compiled table", tableMiB, "MiB", 0);
    Value("  the journal's entries and paths", journalMiB, "MiB", 0);
    Value("  everything else", restMiB, "MiB", 8.0);
    RemoveTree(config.work);
    return 0;
}
