// The entry of the view module: the Qt application on the calling (main) thread, the system's
// WinMain on a thread of its own.
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <type_traits>

#include "platform/qt/view.h"
#include "platform/qt/view_module.h"
#include "platform/script/script.h"
#include "platform/tuning.h"

namespace {

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// With no display to open and no platform asked for, Qt would abort; the wizard runs
// offscreen instead, where the scripted user can still drive it and take shots.
void ChooseQtPlatform() {
    if (IsSet("QT_QPA_PLATFORM") || IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY")) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::fprintf(stderr,
                 "setup: no display found; the windows are drawn offscreen "
                 "(QT_QPA_PLATFORM=vnc shows them to a VNC viewer)\n");
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int PgSetupRunView(int argc, char** argv,
                                                                     int (*runWinMain)()) {
    static_assert(std::is_same_v<decltype(&PgSetupRunView), pg::qtview::ViewEntry>);
    ChooseQtPlatform();
    QApplication app(argc, argv);
    int code = 0;
    {
        pg::qtview::View view;
        // The off switch of frame limiting: every change drawn as it comes.
        if (!pg::tuning::FromEnvironment().frameLimit) view.SetFramesLimited(false);
        pg::script::Start(view.ShotHook());
        std::thread ui([&code, &view, runWinMain] {
            code = runWinMain();
            // exit, not quit: quit would first ask the windows to close, and a window's close
            // belongs to the model.
            view.RequestExit(0);
        });
        QApplication::exec();
        ui.join();
    }  // the view goes before the threads are joined: a shot still waiting answers false
    return code;
}
