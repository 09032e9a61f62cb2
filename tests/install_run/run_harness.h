// Runs RunInstall as the wizard does: on a worker thread, against a real progress page (template
// 108) that a "user-interface thread" holds open, while the test answers the run's windows.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/host.h"
#include "platform/win32.h"

namespace pg::test {

// One ui event: kind, then its fields ("text", template, control, text; "box", caption, ...).
using UiEvent = std::vector<std::string>;

struct RunRecord {
    int result = -99;
    std::vector<UiEvent> events;     // text, box and open events, in order
    int questions = 0;               // copy-error dialogs (113) that came up
    std::vector<std::string> boxes;  // "caption|text" of each message box, in order

    // Texts given to control 1010 (action) or 1012 (status), in order.
    std::vector<std::string> Texts(int control) const;
    // Every line text as "A:text" or "S:text", in order.
    std::vector<std::string> Lines() const;
};

// What the test does with a window of the run: the DLL question (a dialog with template 113)
// or a message box. It must answer it (Click, AnswerBox).
using Responder = std::function<void(const pg::ui::WindowView& window)>;

// Answers Yes/OK to boxes and Ignore to the DLL question.
void DefaultResponse(const pg::ui::WindowView& window);
// Presses the control with this id in the window.
void ClickControl(const pg::ui::WindowView& window, int id);

// RunInstall(page, sourceDir, targetDir) with the page; page = false runs it with no page.
// The run loads its templates from resources (the wizard's own unless told otherwise).
RunRecord RunOnPage(const std::string& sourceDir, const std::string& targetDir,
                    const Responder& respond = DefaultResponse, bool page = true,
                    const RESOURCE_TABLE* resources = &g_resourceTable);

// The lines that follow the first occurrence of `from` in lines, count of them at most.
std::vector<std::string> After(const std::vector<std::string>& lines, const std::string& from,
                               std::size_t count);

}  // namespace pg::test
