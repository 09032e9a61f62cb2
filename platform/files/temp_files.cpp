// Leftover temporary files: a name holds the id and the start time of the process that made
// it. A process is gone when the system has no process of that id, or one started at another
// time (the id was given out again). The start time is the 22nd field of /proc/<pid>/stat.
#include "platform/files/temp_files.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <mutex>
#include <optional>
#include <set>

namespace pg::machine::temp {
namespace {

constexpr unsigned long long kUnknownStart = 0;

std::atomic<unsigned> g_serial{0};

// The start time of a process, kUnknownStart when it cannot be read (no such process, or no
// /proc): the name of the command, in parentheses, may hold blanks, so fields are counted from
// the last ')'.
unsigned long long StartOf(long pid) {
    char path[48];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    FILE* in = std::fopen(path, "r");
    if (!in) return kUnknownStart;
    char text[1024];
    const std::size_t length = std::fread(text, 1, sizeof text - 1, in);
    std::fclose(in);
    text[length] = 0;
    std::string_view stat(text, length);
    std::size_t at = stat.rfind(')');
    if (at == std::string_view::npos) return kUnknownStart;
    // After ')' come field 3 (the state) onwards: the start time is the 20th of them.
    for (int field = 3; field <= 22; ++field) {
        at = stat.find(' ', at);
        if (at == std::string_view::npos) return kUnknownStart;
        ++at;
    }
    unsigned long long start = kUnknownStart;
    std::from_chars(stat.data() + at, stat.data() + stat.size(), start);
    return start;
}

unsigned long long OwnStart() {
    static const unsigned long long start = StartOf(static_cast<long>(getpid()));
    return start;
}

bool ProcAvailable() {
    static const bool available = access("/proc/self/stat", R_OK) == 0;
    return available;
}

// start: when the process began, kUnknownStart when the name does not tell.
bool Alive(long pid, unsigned long long start) {
    if (pid <= 0) return false;
    if (pid == static_cast<long>(getpid())) return start == kUnknownStart || start == OwnStart();
    if (ProcAvailable()) {
        const unsigned long long now = StartOf(pid);
        if (now == kUnknownStart) return false;
        return start == kUnknownStart || start == now;
    }
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// Reads a decimal number up to the next '-' or '.'; advances text past it.
std::optional<unsigned long long> Number(std::string_view& text) {
    unsigned long long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data()) return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

}  // namespace

std::string NameBeside(const std::string& hostPath, std::string_view tag) {
    const std::string folder = hostPath.substr(0, hostPath.rfind('/') + 1);
    char rest[80];
    std::snprintf(rest, sizeof rest, "-%ld-%llu-%u.tmp", static_cast<long>(getpid()), OwnStart(),
                  g_serial.fetch_add(1, std::memory_order_relaxed));
    return folder + "." + std::string(tag) + rest;
}

bool IsTempName(std::string_view name, std::string_view tag) {
    return name.size() >= tag.size() + 6 && name[0] == '.' && name.substr(1, tag.size()) == tag &&
           name[tag.size() + 1] == '-' && name.substr(name.size() - 4) == ".tmp";
}

bool IsLeftover(std::string_view name, std::string_view tag) {
    if (!IsTempName(name, tag)) return false;
    std::string_view rest = name.substr(tag.size() + 2);
    rest.remove_suffix(4);
    // Either pid-start-serial or (older) pid-serial.
    unsigned long long numbers[3];
    int count = 0;
    while (count < 3) {
        auto value = Number(rest);
        if (!value) return false;
        numbers[count++] = *value;
        if (rest.empty()) break;
        if (rest[0] != '-') return false;
        rest.remove_prefix(1);
    }
    if (!rest.empty() || count < 2) return false;
    const long pid = static_cast<long>(numbers[0]);
    return !Alive(pid, count == 3 ? numbers[1] : kUnknownStart);
}

}  // namespace pg::machine::temp
