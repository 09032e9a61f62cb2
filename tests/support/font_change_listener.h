// A top-level dialog on a thread of its own that counts the WM_FONTCHANGE notices it gets: a
// sent broadcast has reached it by the time the send returns.
#pragma once

#include <atomic>
#include <thread>

#include "platform/win32.h"

namespace pg::test {

class FontChangeListener {
  public:
    FontChangeListener();  // returns once the dialog is up
    ~FontChangeListener();
    FontChangeListener(const FontChangeListener&) = delete;
    FontChangeListener& operator=(const FontChangeListener&) = delete;

    bool Opened() const { return dialog_ != nullptr; }
    int Count() const;

  private:
    HWND dialog_ = nullptr;
    std::thread thread_;
};

}  // namespace pg::test
