/*
 * Keeps a modal dialog open on its own thread and counts the font-change messages its procedure
 * receives. The constructor waits on a promise that the dialog procedure answers with its window,
 * or the thread with null. Counter, promise pointer and flag are global, so only one listener may
 * exist at a time.
 */
#include "tests/support/font_change_listener.h"

#include <future>

#include "platform/resource_description.h"
#include "platform/testing.h"

namespace pg::test {
namespace {

constexpr WORD kListenerTemplate = 900;
const DLGTEMPLATEDEF kListenerDialogs[] = {
    {kListenerTemplate, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, "Listener",
     "MS Sans Serif", 8, 0, 0, 100, 40, nullptr, 0},
};
const RESOURCE_TABLE kListenerResources = {kListenerDialogs, 1, nullptr, 0};

std::atomic<int> g_fontChanges{0};
std::promise<HWND>* g_listenerReady = nullptr;
bool g_listenerOpened = false;  // only touched by the listener's thread

INT_PTR CALLBACK ListenerDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        g_listenerOpened = true;
        g_listenerReady->set_value(dialog);
        return 1;
    }
    if (message == WM_FONTCHANGE && wParam == 0 && lParam == 0) {
        g_fontChanges.fetch_add(1);
        return 1;
    }
    return 0;
}

}  // namespace

FontChangeListener::FontChangeListener() {
    g_fontChanges = 0;
    std::promise<HWND> ready;
    g_listenerReady = &ready;
    g_listenerOpened = false;
    thread_ = std::thread([&ready] {
        DialogBoxParamA(InstanceOfResources(&kListenerResources),
                        MAKEINTRESOURCEA(kListenerTemplate), nullptr, ListenerDlgProc, 0);
        // A promise can be set only once, so the flag tells whether WM_INITDIALOG has already
        // answered.
        if (!g_listenerOpened) ready.set_value(nullptr);  // the dialog could not be made
    });
    dialog_ = ready.get_future().get();
}

FontChangeListener::~FontChangeListener() {
    // Ending the dialog lets DialogBoxParamA return; otherwise join would wait forever.
    if (dialog_ != nullptr) EndDialog(dialog_, 0);
    thread_.join();
    g_listenerReady = nullptr;
}

int FontChangeListener::Count() const {
    return g_fontChanges.load();
}

}  // namespace pg::test
