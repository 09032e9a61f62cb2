// Tells the folder index of every change to a folder it keeps names of, whoever made it: the
// kernel queues an event for each name made, removed or renamed there (inotify), so a change
// is seen however close in time it came to our last look.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace pg::machine::watch {

// Not thread-safe: the folder index calls these with its mutex held.

// Starts watching the folder open as folderFd; false when it cannot be watched (no inotify,
// or the limit of watches reached): its names then cannot be trusted beyond their stamp.
bool Watch(int folderFd, const std::string& dir);
void Unwatch(const std::string& dir);
bool IsWatched(const std::string& dir);
std::size_t Count();
void UnwatchAll();

// Takes in every event queued so far. Each one that names a change not excused by ours(dir,
// name) calls changed(dir); a lost queue calls changed("") for every folder.
void Drain(const std::function<bool(const std::string& dir, std::string_view name)>& ours,
           const std::function<void(const std::string& dir)>& changed);

}  // namespace pg::machine::watch
