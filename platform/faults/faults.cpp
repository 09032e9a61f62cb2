// The fault seam: tests tell a platform call to fail, by count, by path or always, or run an
// action of their own at a call or at a named point inside one.
// The calls ask ShouldFail on entry; with no fault set that costs one atomic load.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/faults/fault_names.h"
#include "platform/testing.h"
#include "platform/win32/kernel32.h"

namespace pg::faults {
namespace {

enum class Trigger { Nth, Path, Always, Action };

struct Rule {
    std::string call;
    Trigger trigger;
    int remaining;     // Nth: calls still to go before the failing one
    std::string path;  // Path: normalised machine path
    DWORD error;
    std::function<void()> action;  // Action: run at the entry of the nth call
};

// Machine paths compare case-insensitively, with either separator and no trailing one.
std::string Normalise(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        if (c == '/') c = '\\';
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c == '\\' && !out.empty() && out.back() == '\\') continue;
        out.push_back(c);
    }
    while (out.size() > 1 && out.back() == '\\') out.pop_back();
    return out;
}

std::mutex g_mutex;
std::vector<Rule> g_rules;
std::atomic<bool> g_anyFaults{false};

// A test naming a call the seam does not know gets an exception, which fails that test with
// the name in its message.
std::string Known(std::string_view call) {
    if (!IsFaultName(call))
        throw std::invalid_argument("no platform call asks the fault seam as '" +
                                    std::string(call) + "'");
    return std::string(call);
}

void Add(Rule rule) {
    std::lock_guard lock(g_mutex);
    g_rules.push_back(std::move(rule));
    g_anyFaults.store(true, std::memory_order_release);
}

bool Matches(const Rule& rule, const std::string* const* paths, int pathCount) {
    for (int i = 0; i < pathCount; ++i) {
        if (paths[i] && *paths[i] == rule.path) return true;
    }
    return false;
}

bool Decide(std::string_view call, const char* first, const char* second) {
    if (!g_anyFaults.load(std::memory_order_acquire)) return false;
    // A platform call asking under a name missing from the table could never be made to fail.
    if (!IsFaultName(call)) {
        std::fprintf(stderr, "pg::faults: '%.*s' asks the fault seam but is not in its table\n",
                     static_cast<int>(call.size()), call.data());
        std::abort();
    }
    std::string a = first ? Normalise(first) : std::string();
    std::string b = second ? Normalise(second) : std::string();
    const std::string* paths[2] = {first ? &a : nullptr, second ? &b : nullptr};

    std::vector<std::function<void()>> due;
    std::unique_lock lock(g_mutex);
    bool fail = false;
    DWORD error = 0;
    for (auto it = g_rules.begin(); it != g_rules.end();) {
        if (it->call != call) {
            ++it;
            continue;
        }
        bool hit = false;
        switch (it->trigger) {
            case Trigger::Always:
                hit = true;
                break;
            case Trigger::Path:
                hit = Matches(*it, paths, 2);
                break;
            case Trigger::Nth:
                hit = --it->remaining == 0;
                break;
            case Trigger::Action:
                // One set for a path counts only the calls on that path.
                if ((it->path.empty() || Matches(*it, paths, 2)) && --it->remaining == 0) {
                    due.push_back(std::move(it->action));
                }
                break;
        }
        if (hit && !fail) {
            fail = true;
            error = it->error;
        }
        // Every counting rule of this call sees the call, whether or not another rule fired.
        if ((it->trigger == Trigger::Nth || it->trigger == Trigger::Action) && it->remaining <= 0) {
            it = g_rules.erase(it);
        } else {
            ++it;
        }
    }
    if (g_rules.empty()) g_anyFaults.store(false, std::memory_order_release);
    lock.unlock();
    // Outside the lock: an action may make platform calls, which ask the seam again.
    for (auto& action : due) action();
    if (fail) SetLastError(error);
    return fail;
}

}  // namespace

void FailNth(std::string_view call, int nth, DWORD error) {
    std::string name = Known(call);
    if (nth < 1) return;
    Add({std::move(name), Trigger::Nth, nth, {}, error});
}

void FailPath(std::string_view call, std::string_view machinePath, DWORD error) {
    Add({Known(call), Trigger::Path, 0, Normalise(machinePath), error});
}

void FailAlways(std::string_view call, DWORD error) {
    Add({Known(call), Trigger::Always, 0, {}, error});
}

void BeforeNth(std::string_view call, int nth, std::function<void()> action) {
    std::string name = Known(call);
    if (nth < 1 || !action) return;
    Add({std::move(name), Trigger::Action, nth, {}, 0, std::move(action)});
}

void RunAt(std::string_view point, std::string_view machinePath, std::function<void()> action) {
    std::string name = Known(point);
    if (!action) return;
    Add({std::move(name), Trigger::Action, 1, Normalise(machinePath), 0, std::move(action)});
}

void Reached(std::string_view point, std::string_view machinePath) {
    if (!g_anyFaults.load(std::memory_order_acquire)) return;
    const std::string path(machinePath);
    Decide(point, path.c_str(), nullptr);
}

void Reset() {
    std::lock_guard lock(g_mutex);
    g_rules.clear();
    g_anyFaults.store(false, std::memory_order_release);
}

bool ShouldFail(std::string_view call, const char* machinePath) {
    return Decide(call, machinePath, nullptr);
}

bool ShouldFail(std::string_view call, const char* machinePath, const char* otherPath) {
    return Decide(call, machinePath, otherPath);
}

}  // namespace pg::faults
