// Input from the host as the model queues it to a window's own thread: each piece checks
// again, when it runs, that its window still takes input.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/ui/model.h"

namespace pg::ui::model {

// With the lock held: visible, enabled, of a live thread, and for a control its dialog too.
bool TakesInput(const Window* w);
// WM_COMMAND (id, BN_CLICKED, control) to the dialog.
std::function<void()> CommandInput(HWND dialog, int id, HWND control);
// A message without parameters to the window.
std::function<void()> MessageInput(HWND window, UINT message);
// Answers a box or the browser, if it is still waiting.
std::function<void()> AnswerInput(HWND window, int answer, std::optional<std::string> path);
// Run by the input on the owner thread, without the lock: the control takes the focus as a
// click gives it (no default moves).
void TakeFocus(HWND control);

}  // namespace pg::ui::model
