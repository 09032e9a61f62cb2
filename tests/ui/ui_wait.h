// Waiting on the user-interface model from a test thread: on its change counter, never by
// sleeping, with a generous bound so a fault fails the test instead of hanging it.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "platform/ui/host.h"

namespace pg::test {

inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::seconds bound = std::chrono::seconds(20)) {
    auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        std::uint64_t seen = pg::ui::Generation();
        if (condition()) return true;
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        pg::ui::WaitForChange(
            seen, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now));
    }
}

// The visible dialog with this template id, once its thread waits for input.
inline std::optional<pg::ui::WindowView> WaitForDialog(int templateId) {
    std::optional<pg::ui::WindowView> found;
    WaitUntil([&] {
        for (auto& w : pg::ui::Snapshot()) {
            if (w.kind == pg::ui::WindowKind::Dialog && w.templateId == templateId && w.visible &&
                pg::ui::Settled(w.hwnd)) {
                found = w;
                return true;
            }
        }
        return false;
    });
    return found;
}

// The visible window of a kind (message box, browser), once its thread waits for input.
inline std::optional<pg::ui::WindowView> WaitForKind(pg::ui::WindowKind kind) {
    std::optional<pg::ui::WindowView> found;
    WaitUntil([&] {
        for (auto& w : pg::ui::Snapshot()) {
            if (w.kind == kind && w.visible && pg::ui::Settled(w.hwnd)) {
                found = w;
                return true;
            }
        }
        return false;
    });
    return found;
}

inline HWND ControlOf(const pg::ui::WindowView& w, int id) {
    for (auto& c : w.controls)
        if (c.id == id) return c.hwnd;
    return nullptr;
}

// Waits until the thread that owned 'window' has handled what was given to it.
inline bool WaitSettled(DWORD thread) {
    return WaitUntil([&] { return pg::ui::ThreadSettled(thread); });
}

}  // namespace pg::test
