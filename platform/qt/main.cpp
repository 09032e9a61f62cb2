// The process entry: the system's WinMain on its own thread (the user-interface thread), the
// Qt view on the main thread, the scripted user and the transcript around them.
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/qt/view.h"
#include "platform/script/script.h"
#include "platform/ui/host.h"
#include "platform/win32.h"

namespace {

bool WithoutView() {
    const char* view = std::getenv("PGSETUP_VIEW");
    return view != nullptr && std::strcmp(view, "none") == 0;
}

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

int RunWinMain() {
    return WinMain(InstanceOfResources(&g_resourceTable), nullptr, const_cast<char*>(""),
                   SW_SHOWDEFAULT);
}

int Finish(int code) {
    pg::ui::JoinCreatedThreads();
    pg::script::Finish(code);
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    if (WithoutView()) {
        pg::script::Start({});
        int code = 0;
        std::thread ui([&code] { code = RunWinMain(); });
        ui.join();
        return Finish(code);
    }

    ChooseQtPlatform();
    QApplication app(argc, argv);
    int code = 0;
    {
        pg::qtview::View view;
        pg::script::Start(view.ShotHook());
        std::thread ui([&code, &app] {
            code = RunWinMain();
            // exit, not quit: quit would first ask the windows to close, and a window's close
            // belongs to the model.
            QMetaObject::invokeMethod(
                &app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        });
        QApplication::exec();
        ui.join();
    }  // the view goes before the threads are joined: a shot still waiting answers false
    return Finish(code);
}
