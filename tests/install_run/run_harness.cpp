/*
 * Runs an install on threads of its own while the calling test thread plays the user, then hands
 * back what the run showed and returned. With a page, one thread holds the modal progress dialog,
 * whose WM_INITDIALOG handler starts a second thread for RunInstall; without one, a single thread
 * calls RunInstall directly. Either way the result arrives through a future. A listener collects
 * ui events under a mutex while the calling thread answers the run's windows until the future is
 * ready. Texts, Lines and After cut the record down to what a test compares.
 */
#include "tests/install_run/run_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <thread>

#include "engine/globals.h"
#include "engine/install_run.h"
#include "platform/win32.h"
#include "wizard/resources.h"

namespace pg::test {

using namespace std::chrono_literals;

std::vector<std::string> RunRecord::Texts(int control) const {
    std::vector<std::string> out;
    for (const UiEvent& e : events) {
        // The kind is tested first, so the && chain never reads e[1] to e[3] of an event of
        // another kind, which may have fewer fields.
        if (e[0] == "text" && e[1] == "108" && e[2] == std::to_string(control)) out.push_back(e[3]);
    }
    return out;
}

std::vector<std::string> RunRecord::Lines() const {
    std::vector<std::string> out;
    for (const UiEvent& e : events) {
        if (e[0] != "text" || e[1] != "108") continue;
        if (e[2] == "1010") out.push_back("A:" + e[3]);
        if (e[2] == "1012") out.push_back("S:" + e[3]);
    }
    return out;
}

void ClickControl(const pg::ui::WindowView& window, int id) {
    for (const pg::ui::ControlView& c : window.controls) {
        if (c.id == id) {
            EXPECT_TRUE(pg::ui::Click(c.hwnd));
            return;
        }
    }
    ADD_FAILURE() << "no control " << id << " in " << window.caption;
}

void DefaultResponse(const pg::ui::WindowView& window) {
    if (window.kind == pg::ui::WindowKind::MessageBox) {
        // MB_TYPEMASK drops the icon and default-button bits, so MB_YESNO | MB_ICONQUESTION still
        // counts as a Yes/No box.
        pg::ui::AnswerBox(window.hwnd, (window.boxType & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK);
    } else {
        ClickControl(window, IDC_IGNORE);
    }
}

namespace {

// Lives on RunOnPage's stack and reaches the dialog by pointer, so it must outlast both threads;
// the worker also reads its strings through c_str().
struct PageRun {
    std::string source, target;
    std::promise<HWND> page;
    std::thread worker;
};

// The page's procedure: starts the worker once the page exists, as the progress page does.
INT_PTR CALLBACK TestPageProc(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_INITDIALOG) return 0;
    auto* run = reinterpret_cast<PageRun*>(lParam);
    run->worker = std::thread([run, dialog] {
        int result = RunInstall(dialog, run->source.c_str(), run->target.c_str());
        // The value given to EndDialog becomes DialogBoxParamA's return value, which is how the
        // install's result reaches the future.
        EndDialog(dialog, result);
    });
    run->page.set_value(dialog);
    return 1;
}

}  // namespace

RunRecord RunOnPage(const std::string& sourceDir, const std::string& targetDir,
                    const Responder& respond, bool withPage, const RESOURCE_TABLE* resources) {
    RunRecord record;
    std::mutex mutex;
    pg::ui::SetEventListener([&](const pg::ui::Event& event) {
        if (event.kind != "text" && event.kind != "box" && event.kind != "open") return;
        std::lock_guard lock(mutex);
        // The kind goes in front, so the fields move up by one: fields {"108", "1010", "x"} are
        // read as e[1], e[2] and e[3].
        UiEvent line{event.kind};
        line.insert(line.end(), event.fields.begin(), event.fields.end());
        record.events.push_back(std::move(line));
    });
    g_hInstance = InstanceOfResources(resources);

    std::future<int> result;
    PageRun run{sourceDir, targetDir, {}, {}};
    std::thread ui;
    if (withPage) {
        std::packaged_task<int()> task([&run] {
            return static_cast<int>(DialogBoxParamA(g_hInstance, MAKEINTRESOURCEA(IDD_PROGRESS),
                                                    nullptr, TestPageProc,
                                                    reinterpret_cast<LPARAM>(&run)));
        });
        result = task.get_future();
        // A packaged_task can be moved but not copied, and calling it changes it, hence the move
        // capture and the mutable lambda.
        ui = std::thread([&, t = std::move(task)]() mutable { t(); });
    } else {
        std::packaged_task<int()> task(
            [&] { return RunInstall(nullptr, sourceDir.c_str(), targetDir.c_str()); });
        result = task.get_future();
        ui = std::thread([&, t = std::move(task)]() mutable { t(); });
    }

    // Answers each new window of the run until the run has ended.
    std::set<HWND> answered;
    auto deadline = std::chrono::steady_clock::now() + 120s;
    while (result.wait_for(0s) != std::future_status::ready) {
        // Taken before the window is looked at, so a change that comes in between is not slept
        // through in WaitForChange.
        std::uint64_t seen = pg::ui::Generation();
        auto active = pg::ui::ActiveWindow();
        if (active && !answered.count(active->hwnd) &&
            (active->kind == pg::ui::WindowKind::MessageBox ||
             (active->kind == pg::ui::WindowKind::Dialog && active->templateId == IDD_COPYERROR)) &&
            pg::ui::Settled(active->hwnd)) {
            // Marked before the answer is given, because the window may still be the active one on
            // the next pass and must not be answered twice.
            answered.insert(active->hwnd);
            if (active->kind == pg::ui::WindowKind::Dialog) {
                ++record.questions;
            } else {
                record.boxes.push_back(active->caption + "|" + active->boxText);
            }
            respond(*active);
            continue;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the run did not end";
            break;
        }
        pg::ui::WaitForChange(seen, 200ms);
    }
    record.result = result.get();
    ui.join();
    if (run.worker.joinable()) run.worker.join();
    // Cleared after both joins: the listener holds references to record and mutex, which end with
    // this call.
    pg::ui::SetEventListener(nullptr);
    std::lock_guard lock(mutex);
    return record;
}

std::vector<std::string> After(const std::vector<std::string>& lines, const std::string& from,
                               std::size_t count) {
    auto it = std::find(lines.begin(), lines.end(), from);
    // A missing line gives one marker entry, such as "<no A:x>", so the caller's comparison fails
    // with the cause in its output.
    if (it == lines.end()) return {"<no " + from + ">"};
    std::vector<std::string> out(it + 1, lines.end());
    if (out.size() > count) out.resize(count);
    return out;
}

}  // namespace pg::test
