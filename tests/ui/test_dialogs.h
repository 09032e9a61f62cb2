// A small resource table for the model's own tests, a dialog procedure that records what it
// is given, and an event recorder.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/host.h"
#include "platform/win32.h"

namespace pg::test {

// Dialog 1 "Main": a captioned page with a close box and every kind of control.
// Dialog 2: no caption, no close box, no default button. Dialog 3 "Third": like 1.
inline constexpr int kMain = 1;
inline constexpr int kPlain = 2;
inline constexpr int kThird = 3;
// The default button of dialogs 1 and 3 is 10, not the system's IDOK, so a test can tell a pressed
// default button from the plain IDOK that Enter sends in dialog 2.
inline constexpr int kOk = 10, kOther = 11, kEdit = 12, kLabel = 13, kFrame = 14, kClose = 20;

// Tests reach these entries by position as well as by id: controls[3] is the label, controls[4]
// the frame and controls[5] the icon. A new entry belongs at the end, or those indices shift.
// Positions and sizes are in dialog units, not pixels.
inline const DLGITEMDEF kMainItems[] = {
    {kOk, DLGCLASS_BUTTON, BS_DEFPUSHBUTTON | WS_TABSTOP, "OK", 10, 80, 50, 14, 0},
    {kOther, DLGCLASS_BUTTON, BS_PUSHBUTTON | WS_TABSTOP, "Other", 70, 80, 50, 14, 0},
    {kEdit, DLGCLASS_EDIT, ES_LEFT | ES_AUTOHSCROLL | WS_BORDER, "", 10, 10, 100, 13, 0},
    {kLabel, DLGCLASS_STATIC, SS_LEFT, "Label", 10, 30, 100, 10, 0},
    {kFrame, DLGCLASS_STATIC, SS_BLACKFRAME | SS_SUNKEN, nullptr, 10, 45, 155, 23, 0},
    {IDC_STATIC_ITEM, DLGCLASS_STATIC, SS_ICON, nullptr, 170, 7, 20, 20, 77},
};
inline const DLGITEMDEF kPlainItems[] = {
    {kClose, DLGCLASS_BUTTON, BS_PUSHBUTTON, "Close", 5, 30, 40, 14, 0},
};
inline constexpr DWORD kCaptioned = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
// The number after each item array is its length, written by hand. Dialogs 1 and 3 share
// kMainItems, so a change to that array changes both dialogs and both counts of 6.
inline const DLGTEMPLATEDEF kTestDialogs[] = {
    {kMain, kCaptioned, 0, "Main", "MS Sans Serif", 8, 0, 0, 200, 100, kMainItems, 6},
    {kPlain, WS_POPUP | WS_VISIBLE | DS_MODALFRAME, 0, "", "MS Sans Serif", 8, 4, 8, 100, 50,
     kPlainItems, 1},
    {kThird, kCaptioned, 0, "Third", "MS Sans Serif", 8, 0, 0, 200, 100, kMainItems, 6},
};
inline const char* const kIconRows[1] = {"F"};
inline const COLORREF kIconPalette[16] = {};
// The id 77 is the one the last entry of kMainItems ends with; the two must stay equal for that
// control to get its icon.
inline const ICONDEF kTestIcons[] = {{77, 1, 1, kIconPalette, kIconRows}};
inline const RESOURCE_TABLE kTestResources = {kTestDialogs, 3, kTestIcons, 1};

// The instance is made from the address of the table. As an inline variable the table is one
// object in the whole program, so each test source passes the same address.
inline HINSTANCE TestInstance() {
    return InstanceOfResources(&kTestResources);
}

// The parameters are kept as raw values. A pointer carried in lParam may no longer be valid when a
// test reads the record.
struct Received {
    DWORD thread;
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// What every dialog of a test received, and the test's own handling of it.
class Recorder {
  public:
    // There is one recorder for the whole process, because a dialog procedure is a plain function
    // with no object to reach. Records and handler therefore outlive a test, and the next one has
    // to call Reset first.
    static Recorder& Get() {
        static Recorder recorder;
        return recorder;
    }
    // Records and handler change under one lock, so no message falls between the two. Without an
    // argument the handler becomes empty and Proc answers 0, which means unhandled. A handler that
    // captures a test's locals stays installed until the next Reset.
    void Reset(std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)> handler = {}) {
        std::lock_guard guard(mutex_);
        received_.clear();
        handler_ = std::move(handler);
    }
    std::vector<Received> Messages(UINT message) {
        std::lock_guard guard(mutex_);
        std::vector<Received> out;
        for (auto& r : received_)
            if (r.message == message) out.push_back(r);
        return out;
    }
    std::vector<Received> All() {
        std::lock_guard guard(mutex_);
        return received_;
    }
    static INT_PTR CALLBACK Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
        // The handler is copied under the lock and called after it is released. Handlers open
        // further dialogs, which run Proc again on the same thread; with the mutex still held,
        // that inner call would lock it a second time and hang.
        std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)> handler;
        {
            std::lock_guard guard(Get().mutex_);
            // Recorded before the handler runs, so a message comes ahead of those its own handling
            // causes.
            Get().received_.push_back({GetCurrentThreadId(), dialog, message, wParam, lParam});
            handler = Get().handler_;
        }
        return handler ? handler(dialog, message, wParam, lParam) : 0;
    }

  private:
    std::mutex mutex_;
    std::vector<Received> received_;
    std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)> handler_;
};

// Collects the model's events for one test.
class EventLog {
  public:
    EventLog() {
        // Each event becomes one line, the kind and then its fields, joined by tabs: kind "end"
        // with fields "2" and "0" gives "end\t2\t0". The listener holds this object's address,
        // which is why the destructor removes it.
        id_ = pg::ui::AddEventListener([this](const pg::ui::Event& e) {
            std::lock_guard guard(mutex_);
            std::string line = e.kind;
            for (auto& f : e.fields) line += "\t" + f;
            lines_.push_back(line);
        });
    }
    ~EventLog() { pg::ui::RemoveEventListener(id_); }
    std::vector<std::string> Lines() {
        std::lock_guard guard(mutex_);
        return lines_;
    }
    std::vector<std::string> Lines(const std::string& kind) {
        std::lock_guard guard(mutex_);
        std::vector<std::string> out;
        // rfind from position 0 is a prefix test. The tab keeps a kind from matching a longer one
        // that starts the same way; an event without fields has no tab and is not found here.
        for (auto& l : lines_)
            if (l.rfind(kind + "\t", 0) == 0) out.push_back(l);
        return out;
    }

  private:
    int id_ = 0;
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace pg::test
