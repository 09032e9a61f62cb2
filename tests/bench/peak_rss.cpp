// pgsetup_peak_rss OUT PROGRAM [ARGS...]: runs PROGRAM and writes its peak resident memory in
// KiB, its wall-clock seconds and its CPU seconds (user and system) to OUT; exits with its exit
// code.
//
// A child's peak as wait4 reports it is at least the RSS of the process it was spawned from
// (Linux carries the old memory's high-water mark over exec), so the benchmark, itself a few
// MiB, spawns the measured program through this small process.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUT PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid < 0) return 127;
    if (pid == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid) return 127;
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (FILE* out = std::fopen(argv[1], "w")) {
        auto cpu = [](const timeval& t) {
            return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
        };
        std::fprintf(out, "%ld %.6f %.6f\n", usage.ru_maxrss, seconds,
                     cpu(usage.ru_utime) + cpu(usage.ru_stime));
        std::fclose(out);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
