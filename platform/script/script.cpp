// The scripted user: runs the steps of PGSETUP_SCRIPT on a thread of its own against the
// user-interface model. Each step waits on the model's change counter (never on a clock
// tick) until the interface is ready for it, acts, and waits until the window's thread has
// handled what it was given. A step not carried out within the bound ends the process with
// exit code 3.
#include "platform/script/script.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "platform/script/steps.h"
#include "platform/script/transcript.h"
#include "platform/ui/host.h"

namespace pg::script {
namespace {

using Clock = std::chrono::steady_clock;
using Reason = std::optional<std::string>;  // why a step is not ready; nullopt when it was done

// Whether a control was given a text a wait-text step looks for, at any time since the script
// began: a step may come after its text was already shown and replaced.
struct TextWatch {
    const Step* step;
    bool seen = false;
};

struct Runner {
    std::mutex mutex;
    std::vector<Step> steps;
    ShotHook shot;
    std::thread thread;
    bool finishing = false;
    std::chrono::milliseconds bound{30000};
    std::vector<TextWatch> watches;  // one for each wait-text step, in script order
    int listener = 0;
    std::atomic<int> textWaits{0};  // steps waiting for a text
};

Runner& R() {
    static Runner* runner = new Runner;
    return *runner;
}

// Counts a step that waits for a text while it waits. Counted before its first look at the
// verdicts, and the listener records before it looks at the count: a text the step's look
// missed comes with a wake-up.
struct TextWait {
    TextWait() { R().textWaits.fetch_add(1); }
    ~TextWait() { R().textWaits.fetch_sub(1); }
    TextWait(const TextWait&) = delete;
    TextWait& operator=(const TextWait&) = delete;
};

bool Finishing() {
    std::lock_guard guard(R().mutex);
    return R().finishing;
}

[[noreturn]] void Fail(const Step& step, const std::string& why) {
    std::fprintf(stderr, "pgsetup script: line %d '%s': %s\n", step.line, step.source.c_str(),
                 why.c_str());
    std::fflush(stderr);
    pg::ui::EmitEvent({"exit", {"3"}});
    CloseTranscript();
    std::fflush(nullptr);
    std::_Exit(3);
}

// When a step fails: its bound, as it was when the step began, from then.
struct Deadline {
    Clock::time_point at;
    std::chrono::milliseconds bound;
};

Deadline StepDeadline() {
    std::lock_guard guard(R().mutex);
    return {Clock::now() + R().bound, R().bound};
}

// What a step looks at: the windows and the threads' states only, or the texts of controls
// too. A step of the first kind is not woken by every line a worker writes on a page.
enum class Looks { AtWindows, AtTexts };

// Evaluates 'attempt' each time the model changes until it succeeds (returns nullopt), the
// bound passes or the program ends; fails the step then.
void Await(const Step& step, const Deadline& deadline, Looks looks,
           const std::function<Reason()>& attempt) {
    const bool texts = looks == Looks::AtTexts;
    for (;;) {
        std::uint64_t seen = texts ? pg::ui::Generation() : pg::ui::WindowGeneration();
        bool last = Finishing();
        Reason why = attempt();
        if (!why) return;
        if (last) Fail(step, *why + " (the program ended first)");
        auto now = Clock::now();
        if (now >= deadline.at)
            Fail(step, *why + " (waited " + std::to_string(deadline.bound.count() / 1000) + " s)");
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline.at - now);
        if (texts)
            pg::ui::WaitForChange(seen, left);
        else
            pg::ui::WaitForWindowChange(seen, left);
    }
}

const pg::ui::ControlView* ControlOf(const pg::ui::WindowView& w, int id) {
    for (auto& c : w.controls)
        if (c.id == id) return &c;
    return nullptr;
}

std::string Name(const pg::ui::WindowView& w) {
    switch (w.kind) {
        case pg::ui::WindowKind::MessageBox:
            return "the message box '" + w.caption + "'";
        case pg::ui::WindowKind::FolderBrowser:
            return "the folder browser";
        default:
            return "page " + std::to_string(w.templateId);
    }
}

// The active window when it takes input and its thread waits for it.
Reason Ready(std::optional<pg::ui::WindowView>& active) {
    active = pg::ui::ActiveWindow();
    if (!active) return "no window is active";
    if (!active->visible || !active->enabled) return Name(*active) + " takes no input";
    if (!pg::ui::Settled(active->hwnd)) return Name(*active) + " is busy";
    return std::nullopt;
}

// Gives input to the active window: 'inject' returns the window that got it, or a reason.
// Then waits until the window's thread has handled it.
void Act(const Step& step,
         const std::function<std::variant<HWND, std::string>(const pg::ui::WindowView&)>& inject) {
    const Deadline deadline = StepDeadline();
    DWORD thread = 0;
    Await(step, deadline, Looks::AtWindows, [&]() -> Reason {
        std::optional<pg::ui::WindowView> active;
        if (Reason why = Ready(active)) return why;
        // Whose input it is, asked before it is given: a box that takes its answer is gone
        // as soon as its thread has handled it, and a thread looked up by a window that is
        // gone is none, which counts as settled while the thread still runs the program.
        const DWORD owner = pg::ui::WindowThread(active->hwnd);
        if (owner == 0) return Name(*active) + " is gone";
        auto result = inject(*active);
        if (auto* why = std::get_if<std::string>(&result)) return *why;
        thread = pg::ui::WindowThread(std::get<HWND>(result));
        if (thread == 0) thread = owner;
        return std::nullopt;
    });
    // Handled: the thread is idle again, in this loop or a nested one, or has left its loops.
    Await(step, deadline, Looks::AtWindows, [&]() -> Reason {
        if (pg::ui::ThreadSettled(thread) || Finishing()) return std::nullopt;
        return std::string("the input was not handled");
    });
}

using Injected = std::variant<HWND, std::string>;

void ClickOrType(const Step& step) {
    Act(step, [&](const pg::ui::WindowView& w) -> Injected {
        bool click = step.kind == Step::Kind::Click;
        std::string what = (click ? "button " : "edit field ") + std::to_string(step.id);
        if (w.kind != pg::ui::WindowKind::Dialog) return Name(w) + " is up";
        const pg::ui::ControlView* c = ControlOf(w, step.id);
        WORD wanted = click ? DLGCLASS_BUTTON : DLGCLASS_EDIT;
        if (!c || c->windowClass != wanted) return Name(w) + " has no " + what;
        if (!c->visible || !c->enabled) return what + " of " + Name(w) + " is disabled";
        bool done = click ? pg::ui::Click(c->hwnd) : pg::ui::Type(c->hwnd, step.text);
        if (!done) return what + " took no input";
        return c->hwnd;
    });
}

// Where the keyboard focus is: "focus PAGE CONTROL DEFAULT" (the control with the focus and the
// push button drawn as the default, 0 for none) or "focus box BUTTON"; nothing for the folder
// browser. Key transcripts of two platforms compare by these lines.
void RecordFocus(const pg::ui::WindowView& w) {
    if (w.kind == pg::ui::WindowKind::MessageBox) {
        pg::ui::EmitEvent({"focus", {"box", std::to_string(w.boxFocus)}});
        return;
    }
    if (w.kind != pg::ui::WindowKind::Dialog) return;
    int focus = 0, drawnDefault = 0;
    for (const pg::ui::ControlView& c : w.controls) {
        if (c.focused) focus = c.id;
        if (c.isDefault && drawnDefault == 0) drawnDefault = c.id;
    }
    pg::ui::EmitEvent(
        {"focus",
         {std::to_string(w.templateId), std::to_string(focus), std::to_string(drawnDefault)}});
}

// What each key found is recorded just before it is given, when everything before it has been
// handled: after it, a page that a worker thread ends may or may not be gone yet.
void PressKey(const Step& step) {
    Act(step, [&](const pg::ui::WindowView& w) -> Injected {
        RecordFocus(w);
        const bool taken = step.letter
                               ? pg::ui::PressLetter(w.hwnd, step.letter, step.alt)
                               : pg::ui::PressKey(w.hwnd, static_cast<pg::ui::Key>(step.key));
        if (!taken) return Name(w) + " took no key";
        return w.hwnd;
    });
}

// A text typed key by key into whichever window has the focus, as the dialog manager takes
// each key: where the focus is is recorded once, before the first key.
void PressKeys(const Step& step) {
    bool recorded = false;
    for (char c : step.text) {
        Act(step, [&](const pg::ui::WindowView& w) -> Injected {
            if (!recorded) RecordFocus(w);
            recorded = true;
            const bool taken = c == ' ' ? pg::ui::PressKey(w.hwnd, pg::ui::Key::Space)
                                        : pg::ui::PressLetter(w.hwnd, c, false);
            if (!taken) return Name(w) + " took no key";
            return w.hwnd;
        });
    }
}

void CloseActive(const Step& step) {
    Act(step, [&](const pg::ui::WindowView& w) -> Injected {
        if (!pg::ui::CloseBox(w.hwnd)) return Name(w) + " has no close box";
        return w.hwnd;
    });
}

void AnswerBox(const Step& step) {
    Act(step, [&](const pg::ui::WindowView& w) -> Injected {
        if (w.kind != pg::ui::WindowKind::MessageBox) return "no message box is up";
        if (!pg::ui::AnswerBox(w.hwnd, step.id)) return Name(w) + " has no such button";
        return w.hwnd;
    });
}

void AnswerBrowse(const Step& step) {
    Act(step, [&](const pg::ui::WindowView& w) -> Injected {
        if (w.kind != pg::ui::WindowKind::FolderBrowser) return "no folder browser is up";
        std::optional<std::string> path;
        if (!step.cancel) path = step.text;
        if (!pg::ui::AnswerBrowse(w.hwnd, path)) return "the folder browser took no answer";
        return w.hwnd;
    });
}

// A text a control was given, matched against the wait-text steps of the script as it comes.
// Only the verdicts are kept, one per step, so the record does not grow with the run's many
// lines of progress.
void RecordText(int controlId, const std::string& text) {
    std::lock_guard guard(R().mutex);
    for (TextWatch& watch : R().watches) {
        if (!watch.seen && watch.step->id == controlId &&
            text.find(watch.step->text) != std::string::npos)
            watch.seen = true;
    }
}

bool TextSeen(const Step& step) {
    std::lock_guard guard(R().mutex);
    for (const TextWatch& watch : R().watches)
        if (watch.step == &step) return watch.seen;
    return false;
}

void WaitText(const Step& step) {
    std::set<HWND> checked;
    TextWait waiting;
    Await(step, StepDeadline(), Looks::AtTexts, [&]() -> Reason {
        if (TextSeen(step)) return std::nullopt;
        // The template text of the active page's control, which came as no event: looked at
        // once per control.
        if (auto w = pg::ui::ActiveWindow()) {
            const pg::ui::ControlView* c = ControlOf(*w, step.id);
            if (c && checked.insert(c->hwnd).second) {
                auto history = pg::ui::TextHistory(c->hwnd);
                if (!history.empty() && history.front().find(step.text) != std::string::npos)
                    return std::nullopt;
            }
        }
        return "control " + std::to_string(step.id) + " has not shown the text";
    });
}

void ExpectPage(const Step& step) {
    Await(step, StepDeadline(), Looks::AtWindows, [&]() -> Reason {
        auto w = pg::ui::ActiveWindow();
        if (w && w->kind == pg::ui::WindowKind::Dialog && w->templateId == step.id)
            return std::nullopt;
        if (!w) return std::string("no page is active");
        return Name(*w) + " is active";
    });
}

void Shot(const Step& step) {
    ShotHook shot;
    {
        std::lock_guard guard(R().mutex);
        shot = R().shot;
    }
    if (!shot) Fail(step, "screenshots need the Qt view");
    Await(step, StepDeadline(), Looks::AtWindows, [&]() -> Reason {
        auto w = pg::ui::ActiveWindow();
        if (w && !pg::ui::Settled(w->hwnd)) return Name(*w) + " is busy";
        return std::nullopt;
    });
    if (!shot(step.text)) Fail(step, "the screenshot could not be saved");
}

void RunStep(const Step& step) {
    using K = Step::Kind;
    switch (step.kind) {
        case K::Click:
        case K::Type:
            return ClickOrType(step);
        case K::Key:
            return PressKey(step);
        case K::Keys:
            return PressKeys(step);
        case K::Close:
            return CloseActive(step);
        case K::Answer:
            return AnswerBox(step);
        case K::Browse:
            return AnswerBrowse(step);
        case K::WaitText:
            return WaitText(step);
        case K::ExpectPage:
            return ExpectPage(step);
        case K::Shot:
            return Shot(step);
    }
}

void Run() {
    for (const Step& step : R().steps) RunStep(step);
}

std::optional<std::string> ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

}  // namespace

void SetStepBound(std::chrono::milliseconds bound) {
    std::lock_guard guard(R().mutex);
    R().bound = bound;
}

void Start(ShotHook shot) {
    if (const char* transcript = std::getenv("PGSETUP_TRANSCRIPT"); transcript && *transcript) {
        if (!OpenTranscript(transcript))
            std::fprintf(stderr, "pgsetup: cannot write the transcript %s\n", transcript);
    }
    const char* path = std::getenv("PGSETUP_SCRIPT");
    if (!path || !*path) return;
    std::optional<std::string> content = ReadFile(path);
    std::string error;
    std::optional<std::vector<Step>> steps;
    if (!content)
        error = "cannot read " + std::string(path);
    else
        steps = ParseScript(*content, error);
    if (!steps) {
        std::fprintf(stderr, "pgsetup script: %s\n", error.c_str());
        pg::ui::EmitEvent({"exit", {"3"}});
        CloseTranscript();
        std::fflush(nullptr);
        std::_Exit(3);
    }
    {
        std::lock_guard guard(R().mutex);
        R().shot = std::move(shot);
        R().finishing = false;
        R().steps = std::move(*steps);
        // A caller that runs us slowly (under a sanitizer, on a loaded machine) may give each
        // step longer before it fails, in whole seconds.
        if (const char* seconds = std::getenv("PGSETUP_SCRIPT_STEP_SECONDS"); seconds && *seconds) {
            char* end = nullptr;
            const long value = std::strtol(seconds, &end, 10);
            if (*end == '\0' && value > 0 && value <= 3600) R().bound = std::chrono::seconds(value);
        }
        R().watches.clear();
        for (const Step& step : R().steps)
            if (step.kind == Step::Kind::WaitText) R().watches.push_back({&step});
    }
    R().listener = pg::ui::AddEventListener([](const pg::ui::Event& event) {
        if (event.kind != "text" || event.fields.size() != 3) return;
        RecordText(std::atoi(event.fields[1].c_str()), event.fields[2]);
        // A step that waits for a text looks again (after the record: see TextWait).
        if (R().textWaits.load() > 0) pg::ui::NotifyWaiters();
    });
    R().thread = std::thread(Run);
}

void Finish(int exitCode) {
    if (R().thread.joinable()) {
        {
            std::lock_guard guard(R().mutex);
            R().finishing = true;
        }
        pg::ui::NotifyWaiters();
        // Steps still to come are tried once more and fail the process when they cannot be
        // carried out any more.
        R().thread.join();
    }
    if (R().listener) {
        pg::ui::RemoveEventListener(R().listener);
        R().listener = 0;
    }
    pg::ui::EmitEvent({"exit", {std::to_string(exitCode)}});
    CloseTranscript();
    std::lock_guard guard(R().mutex);
    R().finishing = false;
    R().shot = nullptr;
    R().watches.clear();
    R().steps.clear();
}

}  // namespace pg::script
