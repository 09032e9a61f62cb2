#include "tests/completion/answered_boxes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "platform/win32.h"

namespace pg::test {

using namespace std::chrono_literals;

EventLog::EventLog() {
    pg::ui::SetEventListener([this](const pg::ui::Event& event) {
        if (event.kind != "box" && event.kind != "shell") return;
        std::lock_guard lock(mutex_);
        Event line{event.kind};
        line.insert(line.end(), event.fields.begin(), event.fields.end());
        events_.push_back(std::move(line));
    });
}
EventLog::~EventLog() {
    pg::ui::SetEventListener(nullptr);
}
std::vector<Event> EventLog::Taken() {
    std::lock_guard lock(mutex_);
    return events_;
}
int EventLog::Boxes() {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const Event& e : events_) n += e[0] == "box";
    return n;
}

std::optional<pg::ui::WindowView> NextBox(EventLog& log, int answered) {
    auto deadline = std::chrono::steady_clock::now() + 30s;
    for (;;) {
        std::uint64_t seen = pg::ui::Generation();
        // The count first: a box's answer is logged only once the box is gone, so the box
        // seen after it is the next one. Seen the other way round, the last box could be
        // answered and logged between the two looks and would be taken for the next.
        const bool allLogged = log.Boxes() == answered;
        auto active = pg::ui::ActiveWindow();
        if (allLogged && active && active->kind == pg::ui::WindowKind::MessageBox) return active;
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        pg::ui::WaitForChange(seen, 1s);
    }
}

int RunAnswering(EventLog& log, const std::vector<int>& answers, std::function<int()> fn) {
    std::packaged_task<int()> task(std::move(fn));
    std::future<int> result = task.get_future();
    std::thread worker(std::move(task));
    int answered = 0;
    for (int button : answers) {
        auto box = NextBox(log, answered);
        if (!box) {
            ADD_FAILURE() << "message box " << answered + 1 << " did not come";
            break;
        }
        EXPECT_TRUE(pg::ui::AnswerBox(box->hwnd, button));
        ++answered;
    }
    // A box beyond those expected is a fault: answer it so that the worker can end.
    while (result.wait_for(30s) != std::future_status::ready) {
        auto box = NextBox(log, answered);
        if (!box) continue;
        ADD_FAILURE() << "unexpected box: " << box->boxText;
        pg::ui::AnswerBox(box->hwnd, (box->boxType & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK);
        ++answered;
    }
    worker.join();
    return result.get();
}

}  // namespace pg::test
