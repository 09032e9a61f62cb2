// Every tuning switch of the stand-in, in one place. Each is a speed shortcut with an off
// switch, so that a benchmark can show what it gains and the tests can show that the results
// stay the same without it. The environment is read once, at the first question; a variable
// set to "off" turns its switch off, any other value (or none) leaves it on, and
// PGSETUP_TUNING=off turns them all off: the plain stack, which the tests run beside the tuned
// one.
//
// | variable               | what it turns off                                               |
// |------------------------|-----------------------------------------------------------------|
// | PGSETUP_TUNING         | every switch below                                              |
// | PGSETUP_FOLDER_CACHE   | the folder names kept between lookups (each lookup reads the    |
// |                        | folder), and with them the folders' kept attribute bits         |
// | PGSETUP_FEWER_CALLS    | the descriptors a call takes over from its lookup, copies       |
// |                        | linked by their own descriptor and made with their final mode   |
// | PGSETUP_HIVE_CACHE     | the parsed hives kept while their files are unchanged           |
// | PGSETUP_UNWATCH_AT_END | dropping the folder watches as soon as WinMain returns          |
// | PGSETUP_FRAME_LIMIT    | the view's limit of frames drawn (every change drawn at once)   |
#pragma once

#include <string>
#include <vector>

namespace pg::tuning {

struct Switches {
    bool folderCache = true;
    bool fewerCalls = true;
    bool hiveCache = true;
    bool unwatchAtEnd = true;
    bool frameLimit = true;
};

// Every switch on, and every switch off.
constexpr Switches Tuned() {
    return Switches{};
}
constexpr Switches Plain() {
    return Switches{false, false, false, false, false};
}

// The switches the environment gives this process, read once.
const Switches& FromEnvironment();

// The environment entries ("NAME=off") that give a child process these switches: the one
// PGSETUP_TUNING=off for the plain stack.
std::vector<std::string> AsEnvironment(const Switches& switches);

}  // namespace pg::tuning
