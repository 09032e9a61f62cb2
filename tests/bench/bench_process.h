// Child processes for the benchmarks: run a command, time it, read its peak memory.
#pragma once

#include <string>
#include <vector>

namespace pg::bench {

struct ProcessResult {
    int exitCode = -1;
    double seconds = 0;
    long maxRssKiB = 0;
};

// Runs argv[0] (looked up on PATH) with the extra environment entries ("NAME=value").
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::vector<std::string>& extraEnv = {});

// Removes a tree, read-only entries included (not timed).
void RemoveTree(const std::string& path);

double Now();  // seconds, monotonic

}  // namespace pg::bench
