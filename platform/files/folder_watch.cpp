#include "platform/files/folder_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <unordered_map>

namespace pg::machine::watch {
namespace {

// Only names matter to the index, and the folder's own attributes (its kept bits).
constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                           IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

int g_fd = -2;  // -2 until opened, -1 when inotify is not to be had
std::unordered_map<int, std::string> g_dirOf;
std::unordered_map<std::string, int> g_watchOf;

int Queue() {
    if (g_fd == -2) g_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    return g_fd;
}

}  // namespace

bool Watch(int folderFd, const std::string& dir) {
    if (Queue() < 0) return false;
    if (g_watchOf.count(dir)) return true;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", folderFd);
    const int wd = inotify_add_watch(g_fd, path, kMask);
    if (wd < 0) return false;
    g_dirOf[wd] = dir;
    g_watchOf[dir] = wd;
    return true;
}

void Unwatch(const std::string& dir) {
    auto it = g_watchOf.find(dir);
    if (it == g_watchOf.end()) return;
    inotify_rm_watch(g_fd, it->second);
    g_dirOf.erase(it->second);
    g_watchOf.erase(it);
}

bool IsWatched(const std::string& dir) {
    return g_watchOf.count(dir) != 0;
}

std::size_t Count() {
    return g_watchOf.size();
}

void UnwatchAll() {
    for (const auto& [wd, dir] : g_dirOf) inotify_rm_watch(g_fd, wd);
    g_dirOf.clear();
    g_watchOf.clear();
}

void Drain(const std::function<bool(const std::string& dir, std::string_view name)>& ours,
           const std::function<void(const std::string& dir)>& changed) {
    if (g_fd < 0) return;
    alignas(inotify_event) char buffer[16384];
    // A read that left room for the longest event took everything queued at that moment: one
    // read() per drain, not a second one that only says EAGAIN.
    constexpr ssize_t kRoomForOneMore = sizeof buffer - (sizeof(inotify_event) + NAME_MAX + 1);
    for (bool more = true; more;) {
        const ssize_t n = read(g_fd, buffer, sizeof buffer);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            return;  // EAGAIN: nothing more is queued
        }
        more = n > kRoomForOneMore;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                changed("");
                continue;
            }
            auto it = g_dirOf.find(event->wd);
            if (it == g_dirOf.end()) continue;
            const std::string dir = it->second;
            if (event->mask & IN_IGNORED) {
                g_watchOf.erase(dir);
                g_dirOf.erase(it);
                changed(dir);
                continue;
            }
            // The folder itself went (removed, or moved away): its watch no longer tells of
            // what the path names, and a folder made under the name later must be watched
            // afresh, not taken for watched already.
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
                inotify_rm_watch(g_fd, event->wd);
                if (auto mine = g_watchOf.find(dir);
                    mine != g_watchOf.end() && mine->second == event->wd) {
                    g_watchOf.erase(mine);
                }
                g_dirOf.erase(it);
                changed(dir);
                continue;
            }
            const std::string_view name = event->len ? std::string_view(event->name) : "";
            // A file's own attributes change no name; the folder's own do (its kept bits).
            if ((event->mask & IN_ATTRIB) && !name.empty()) continue;
            if (!(event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_ATTRIB)) && ours(dir, name)) {
                continue;
            }
            changed(dir);
        }
    }
}

}  // namespace pg::machine::watch
