// Child processes for the benchmarks: run a command, time it, read its peak memory.
#pragma once

#include <string>
#include <vector>

namespace pg::bench {

struct ProcessResult {
    int exitCode = -1;
    double seconds = 0;
    double cpuSeconds = 0;  // user and system, the child's and its waited-for children's
    long maxRssKiB = 0;
};

// Runs argv[0] (looked up on PATH) with the extra environment entries ("NAME=value"). Its peak
// memory is read only with measureMemory, through pgsetup_peak_rss, whose own times of the
// program are then the result's: the probe's own start is left out.
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::vector<std::string>& extraEnv = {}, bool measureMemory = false);

// Removes a tree, read-only entries included (not timed).
void RemoveTree(const std::string& path);

double Now();     // seconds, monotonic
double CpuNow();  // CPU seconds of this process so far, every thread, user and system

// Writes back what earlier steps left dirty (untimed), so that no measurement pays for the
// writeback of the one before it. Not before the removals: a rollback deletes what its run
// has just written, and so does rm -rf of the copy it is measured against.
void Settle();

}  // namespace pg::bench
