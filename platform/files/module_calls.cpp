// Modules: LoadLibraryA, GetProcAddress, FreeLibrary. A DLL is an ELF shared object opened
// by its full machine path. Loading one file twice gives the same module handle, counted, as
// on Windows; each load holds one dlopen() reference.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>

#include "platform/files/handle_table.h"
#include "platform/files/host_files.h"
#include "platform/testing.h"

using pg::machine::Fail;

namespace {

constexpr DWORD kErrorBadExeFormat = 193;  // ERROR_BAD_EXE_FORMAT

// Whether a file starts as an ELF object does.
bool IsSharedObjectFile(const std::string& hostPath) {
    const int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char magic[4] = {};
    const bool elf = read(fd, magic, sizeof magic) == 4 && magic[0] == 0x7f && magic[1] == 'E' &&
                     magic[2] == 'L' && magic[3] == 'F';
    close(fd);
    return elf;
}

struct Module {
    void* library = nullptr;
    int loads = 0;  // guarded by g_modulesMutex
    std::string machinePath;
    ~Module() {
        if (library) dlclose(library);
    }
};

std::mutex g_modulesMutex;
std::map<void*, HMODULE> g_byLibrary;  // dlopen handle -> our module handle
std::atomic<int> g_loads{0};

std::shared_ptr<Module> ModuleOf(HMODULE module) {
    return pg::handles::LookupAs<Module>(reinterpret_cast<HANDLE>(module),
                                         pg::handles::Kind::Module);
}

}  // namespace

extern "C" HMODULE LoadLibraryA(LPCSTR libFileName) {
    if (pg::faults::ShouldFail("LoadLibraryA", libFileName)) return nullptr;
    if (!libFileName) return Fail(ERROR_INVALID_PARAMETER, HMODULE{});
    auto resolved = pg::machine::Resolve(libFileName);
    if (!resolved || !resolved->exists || S_ISDIR(resolved->st.st_mode)) {
        return Fail(ERROR_MOD_NOT_FOUND, HMODULE{});
    }
    // The host path is absolute, so dlopen() never searches the library path for it.
    void* library = dlopen(resolved->path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // A file that is no library at all is a bad image, as Windows says of a non-PE file;
        // a library that cannot be linked is a module not found.
        return Fail(IsSharedObjectFile(resolved->path) ? ERROR_MOD_NOT_FOUND : kErrorBadExeFormat,
                    HMODULE{});
    }

    std::lock_guard lock(g_modulesMutex);
    g_loads.fetch_add(1, std::memory_order_relaxed);
    if (auto it = g_byLibrary.find(library); it != g_byLibrary.end()) {
        if (auto known = ModuleOf(it->second)) {
            ++known->loads;
            dlclose(library);  // the module already holds a reference
            return it->second;
        }
    }
    auto module = std::make_shared<Module>();
    module->library = library;
    module->loads = 1;
    module->machinePath = libFileName;
    HMODULE handle = reinterpret_cast<HMODULE>(
        pg::handles::Register(pg::handles::Kind::Module, std::move(module)));
    g_byLibrary[library] = handle;
    return handle;
}

extern "C" FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
    // A null module is the program itself, which exports nothing here.
    if (module == nullptr) return Fail(ERROR_PROC_NOT_FOUND, FARPROC{});
    auto loaded = ModuleOf(module);
    if (!loaded) return Fail(ERROR_INVALID_HANDLE, FARPROC{});
    if (pg::faults::ShouldFail("GetProcAddress", loaded->machinePath.c_str())) return nullptr;
    // Exports are looked up by name only; an ordinal finds nothing.
    if (!procName || IS_INTRESOURCE(procName)) return Fail(ERROR_PROC_NOT_FOUND, FARPROC{});
    void* symbol = dlsym(loaded->library, procName);
    if (!symbol) return Fail(ERROR_PROC_NOT_FOUND, FARPROC{});
    return reinterpret_cast<FARPROC>(symbol);
}

extern "C" BOOL FreeLibrary(HMODULE module) {
    if (pg::faults::ShouldFail("FreeLibrary")) return FALSE;
    std::shared_ptr<Module> loaded;  // declared first: the library closes after the unlock
    std::lock_guard lock(g_modulesMutex);
    loaded = ModuleOf(module);
    if (!loaded) return Fail(ERROR_INVALID_HANDLE, FALSE);
    g_loads.fetch_sub(1, std::memory_order_relaxed);
    if (--loaded->loads == 0) {
        g_byLibrary.erase(loaded->library);
        pg::handles::Close(reinterpret_cast<HANDLE>(module), pg::handles::Kind::Module);
    }
    return TRUE;
}

namespace pg::machine {

// The machine path a module was loaded from; "" for a handle that is not a loaded module.
std::string ModulePath(HMODULE module) {
    auto loaded = ModuleOf(module);
    return loaded ? loaded->machinePath : std::string();
}

}  // namespace pg::machine

namespace pg::counters {
int LoadedModules() {
    return g_loads.load(std::memory_order_relaxed);
}
}  // namespace pg::counters
