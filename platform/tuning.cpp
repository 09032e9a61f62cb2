/*
 * Turns environment variables into switches and switches back into environment entries, so the
 * names must match in both directions for a child to read what its parent wrote.
 */
#include "platform/tuning.h"

#include <cstdlib>
#include <string_view>

namespace pg::tuning {
namespace {

bool Off(const char* name) {
    const char* value = std::getenv(name);
    // The match is exact and case-sensitive: "OFF" or an empty value does not count as off.
    return value != nullptr && std::string_view(value) == "off";
}

}  // namespace

const Switches& FromEnvironment() {
    // Concurrent first calls wait for one initialisation; later changes to the environment go
    // unseen.
    static const Switches switches = [] {
        if (Off("PGSETUP_TUNING")) return Plain();
        Switches read;
        read.folderCache = !Off("PGSETUP_FOLDER_CACHE");
        read.fewerCalls = !Off("PGSETUP_FEWER_CALLS");
        read.hiveCache = !Off("PGSETUP_HIVE_CACHE");
        read.unwatchAtEnd = !Off("PGSETUP_UNWATCH_AT_END");
        read.frameLimit = !Off("PGSETUP_FRAME_LIMIT");
        return read;
    }();
    return switches;
}

std::vector<std::string> AsEnvironment(const Switches& switches) {
    const Switches plain = Plain();
    // A new switch must be compared here too, or a set with only that one on would collapse into
    // the all-off entry.
    const bool allOff =
        switches.folderCache == plain.folderCache && switches.fewerCalls == plain.fewerCalls &&
        switches.hiveCache == plain.hiveCache && switches.unwatchAtEnd == plain.unwatchAtEnd &&
        switches.frameLimit == plain.frameLimit;
    if (allOff) return {"PGSETUP_TUNING=off"};
    std::vector<std::string> entries;
    const auto add = [&entries](bool on, const char* name) {
        // An unset variable reads as on, so only off switches need an entry: hiveCache alone off
        // gives just PGSETUP_HIVE_CACHE=off, and all on gives an empty list.
        if (!on) entries.push_back(std::string(name) + "=off");
    };
    add(switches.folderCache, "PGSETUP_FOLDER_CACHE");
    add(switches.fewerCalls, "PGSETUP_FEWER_CALLS");
    add(switches.hiveCache, "PGSETUP_HIVE_CACHE");
    add(switches.unwatchAtEnd, "PGSETUP_UNWATCH_AT_END");
    add(switches.frameLimit, "PGSETUP_FRAME_LIMIT");
    return entries;
}

}  // namespace pg::tuning
