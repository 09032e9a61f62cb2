/*
 * Maps handle numbers to shared objects tagged with a kind, each function taking the one mutex
 * itself. Lookup returns a further owner, so an object in use outlives a Close on another thread.
 */
#include "platform/files/handle_table.h"

#include <mutex>
#include <unordered_map>

namespace pg::handles {
namespace {

struct Entry {
    Kind kind;
    std::shared_ptr<void> object;
};

std::mutex g_mutex;
std::unordered_map<UINT_PTR, Entry> g_table;
UINT_PTR g_next = 0x10000;  // far from 0, -1 and the small integers code mistakes for handles

}  // namespace

HANDLE Register(Kind kind, std::shared_ptr<void> object) {
    std::lock_guard lock(g_mutex);
    UINT_PTR value = g_next;
    // The first handle is 0x10000 and the next 0x10004, even if the first was closed meanwhile.
    g_next += 4;
    g_table.emplace(value, Entry{kind, std::move(object)});
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<void> Lookup(HANDLE handle, Kind kind) {
    std::lock_guard lock(g_mutex);
    auto it = g_table.find(reinterpret_cast<UINT_PTR>(handle));
    // LookupAs casts without a check, so this kind test is what guards the type.
    if (it == g_table.end() || it->second.kind != kind) return nullptr;
    return it->second.object;
}

bool KindOf(HANDLE handle, Kind* kind) {
    std::lock_guard lock(g_mutex);
    auto it = g_table.find(reinterpret_cast<UINT_PTR>(handle));
    if (it == g_table.end()) return false;
    *kind = it->second.kind;
    return true;
}

bool Close(HANDLE handle, Kind kind) {
    std::shared_ptr<void> last;  // released after the lock: its deleter may take a while
    {
        std::lock_guard lock(g_mutex);
        auto it = g_table.find(reinterpret_cast<UINT_PTR>(handle));
        if (it == g_table.end() || it->second.kind != kind) return false;
        // Without the move, erase could run the deleter under the mutex, and one calling back here
        // would lock it twice.
        last = std::move(it->second.object);
        g_table.erase(it);
    }
    return true;
}

int Count(Kind kind) {
    std::lock_guard lock(g_mutex);
    int n = 0;
    // Scans the whole table, whatever the kind asked for.
    for (const auto& [value, entry] : g_table) n += entry.kind == kind ? 1 : 0;
    return n;
}

}  // namespace pg::handles
