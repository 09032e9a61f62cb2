// The process entry: the system's WinMain on its own thread (the user-interface thread), the
// scripted user and the transcript around it, and the Qt view only when one is wanted. The view
// is a module beside the program, loaded here, so that a run without a view loads no Qt.
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/files/folder_names.h"
#include "platform/files/host_files.h"
#include "platform/files/machine.h"
#include "platform/qt/view_module.h"
#include "platform/script/script.h"
#include "platform/ui/host.h"
#include "platform/win32.h"

namespace {

bool WithoutView() {
    const char* view = std::getenv("PGSETUP_VIEW");
    return view != nullptr && std::strcmp(view, "none") == 0;
}

// A process that ends while the folder index still watches folders waits in its exit for the
// kernel to tear the watches down: a grace period, often over 10 ms. Dropped when WinMain has
// returned, they are torn down while the program finishes (the script's end, the view, the
// medium's drive): the index reads a folder afresh if anything still looks into one.
// PGSETUP_UNWATCH_AT_END=off keeps them until the exit.

// A machine that cannot be made has no drive and no registry: the program is not started on
// it, and the user is told which folder it was.
int RunWinMain() {
    if (std::string failure = pg::machine::RootFailure(); !failure.empty()) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        MessageBoxA(nullptr, failure.c_str(), "Machine root", MB_OK);
        return 1;
    }
    const int code = WinMain(InstanceOfResources(&g_resourceTable), nullptr, const_cast<char*>(""),
                             SW_SHOWDEFAULT);
    if (pg::machine::Tuning().unwatchAtEnd) pg::machine::Folders().ForgetAll();
    return code;
}

int Finish(int code) {
    pg::ui::JoinCreatedThreads();
    pg::script::Finish(code);
    return code;
}

// The folder of the running program, from the kernel's link to it (argv[0] may be relative
// to a folder since left, or a name found on PATH).
std::string ProgramFolder() {
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return ".";
    path[length] = '\0';
    char* slash = std::strrchr(path, '/');
    if (slash == nullptr) return ".";
    *slash = '\0';
    return path[0] ? std::string(path) : std::string("/");
}

// The view module's entry, or null with the reason on stderr. The module stays loaded for the
// life of the process: Qt does not survive being unloaded.
// A program that carries the view in itself (one that the installer places apart from its
// medium, the product's uninstaller) uses that one; setup loads it from beside itself.
pg::qtview::ViewEntry LoadView() {
    if (void* own = dlsym(RTLD_DEFAULT, pg::qtview::kViewEntryName))
        return reinterpret_cast<pg::qtview::ViewEntry>(own);
    std::string module = ProgramFolder() + "/" + pg::qtview::kViewModuleName;
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "setup: cannot load the view: %s (PGSETUP_VIEW=none runs without)\n",
                     dlerror());
        return nullptr;
    }
    void* entry = dlsym(handle, pg::qtview::kViewEntryName);
    if (entry == nullptr) {
        std::fprintf(stderr, "setup: %s has no %s\n", module.c_str(), pg::qtview::kViewEntryName);
        return nullptr;
    }
    return reinterpret_cast<pg::qtview::ViewEntry>(entry);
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
    pg::qtview::ViewEntry runView = LoadView();
    if (runView == nullptr) return 1;
    return Finish(runView(argc, argv, RunWinMain));
}
