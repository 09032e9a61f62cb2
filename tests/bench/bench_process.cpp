/*
 * Runs a command to its end and measures its wall time, CPU time and, on request, peak memory;
 * small helpers read the clocks, delete a tree and flush the disk. With measureMemory the command
 * runs under a probe program, whose figures come back through a temporary file and replace those
 * taken around the spawn and wait4.
 */
#include "tests/bench/bench_process.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace pg::bench {

double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::vector<std::string>& extraEnv, bool measureMemory) {
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) envStrings.emplace_back(*e);
    for (const auto& extra : extraEnv) envStrings.push_back(extra);
    // Points into envStrings, which must not grow or change from here until the spawn.
    std::vector<char*> envp;
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    // The process id keeps two benches running at once from sharing a file.
    const std::string peakFile =
        std::filesystem::temp_directory_path() / ("pgsetup_peak_rss." + std::to_string(getpid()));
    if (measureMemory) args.insert(args.begin(), {PGSETUP_PEAK_RSS, peakFile});
    std::vector<char*> argp;
    for (auto& a : args) argp.push_back(a.data());
    argp.push_back(nullptr);

    ProcessResult result;
    double start = Now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argp[0], nullptr, nullptr, argp.data(), envp.data()) != 0) return result;
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    result.seconds = Now() - start;
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    result.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    // A death by signal maps to 128 plus its number, as in a shell: signal 9 gives 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.maxRssKiB = 0;
    if (measureMemory) {
        // The program's own times, as the probe took them around it: the probe's start (some
        // milliseconds of loading a program) is not the program's.
        if (FILE* in = std::fopen(peakFile.c_str(), "r")) {
            double inner = 0, innerCpu = 0;
            const int got = std::fscanf(in, "%ld %lf %lf", &result.maxRssKiB, &inner, &innerCpu);
            if (got < 1) result.maxRssKiB = 0;
            // Without all three numbers the times taken around the probe stay.
            if (got == 3 && inner > 0) {
                result.seconds = inner;
                result.cpuSeconds = innerCpu;
            }
            std::fclose(in);
        }
        std::remove(peakFile.c_str());
    }
    return result;
}

// Counts all threads of this process but not its children; callers subtract two readings.
double CpuNow() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void RemoveTree(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Entries in a folder without write permission cannot be deleted, so it is added first. A
    // missing path sets ec and skips the loop.
    for (auto it = fs::recursive_directory_iterator(path, ec); !ec && it != fs::end(it);
         it.increment(ec))
        fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ec);
    fs::remove_all(path, ec);
}

void Settle() {
    ::sync();
}

}  // namespace pg::bench
