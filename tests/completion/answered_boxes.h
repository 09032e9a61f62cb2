// Answering the message boxes of a run on a worker thread, as a person would, and recording
// them with the shell requests.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/host.h"

namespace pg::test {

using Event = std::vector<std::string>;

// Records the box and shell events of the ui model.
class EventLog {
  public:
    EventLog();
    ~EventLog();
    std::vector<Event> Taken();
    int Boxes();

  private:
    std::mutex mutex_;
    std::vector<Event> events_;
};

// Waits until the (answered + 1)th message box is up; nullopt after a generous guard.
std::optional<pg::ui::WindowView> NextBox(EventLog& log, int answered);

// Runs fn on a worker thread, as the install run does, and answers its message boxes with
// the given buttons in order; the result of fn. A box beyond them is a failure.
int RunAnswering(EventLog& log, const std::vector<int>& answers, std::function<int()> fn);

}  // namespace pg::test
