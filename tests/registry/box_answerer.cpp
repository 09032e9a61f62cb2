/*
 * A thread polls the model's active window, records each new message box by handle and answers it
 * with OK, until the destructor sets the stop flag and joins; Boxes() copies the records under the
 * mutex.
 */
#include "tests/registry/box_answerer.h"

#include <chrono>
#include <set>

#include "platform/ui/host.h"

namespace pg::test {

BoxAnswerer::BoxAnswerer() : thread_([this] { Run(); }) {}

BoxAnswerer::~BoxAnswerer() {
    stop_ = true;
    thread_.join();
}

std::vector<ShownBox> BoxAnswerer::Boxes() {
    std::lock_guard<std::mutex> guard(mutex_);
    return boxes_;
}

void BoxAnswerer::Run() {
    std::set<HWND> answered;
    std::uint64_t seen = 0;
    while (!stop_) {
        auto active = pg::ui::ActiveWindow();
        if (active && active->kind == pg::ui::WindowKind::MessageBox &&
            answered.count(active->hwnd) == 0) {
            {
                // Recording comes before the answer, so the entry is already in the list when OK
                // lets the box's caller go on.
                std::lock_guard<std::mutex> guard(mutex_);
                boxes_.push_back(
                    {active->caption, active->boxText, active->boxType, active->owner != nullptr});
            }
            answered.insert(active->hwnd);
            pg::ui::AnswerBox(active->hwnd, IDOK);
        }
        // Wakes on every change of the model; the timeout only lets the stop flag be seen.
        seen = pg::ui::WaitForChange(seen, std::chrono::milliseconds(50));
    }
}

}  // namespace pg::test
