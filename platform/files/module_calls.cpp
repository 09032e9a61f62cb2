// Modules: LoadLibraryA, GetProcAddress, FreeLibrary. A DLL is an ELF shared object opened
// by its full machine path, beneath its drive. Loading one file twice gives the same module handle,
// counted, as on Windows; each load holds one dlopen() reference.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>

#include "platform/files/handle_table.h"
#include "platform/files/host_files.h"
#include "platform/files/opened_path.h"
#include "platform/testing.h"

using pg::machine::Fail;

namespace {

constexpr DWORD kErrorBadExeFormat = 193;  // ERROR_BAD_EXE_FORMAT

// Whether an open file starts as an ELF object does.
bool IsSharedObjectFile(int fd) {
    char magic[4] = {};
    return pread(fd, magic, sizeof magic, 0) == 4 && magic[0] == 0x7f && magic[1] == 'E' &&
           magic[2] == 'L' && magic[3] == 'F';
}

// A library is loaded from the file opened beneath its drive, by that descriptor's /proc name,
// so that a folder swapped for a link after the lookup cannot bring in a library from outside.
// The loader knows a library by every name it was loaded by and answers a later load of the
// same name with it, so a name is never given to another file: each file (device and inode)
// keeps one descriptor, and with it one name, for as long as the loader may hold the library.
struct FileId {
    dev_t device;
    ino_t inode;
    auto operator<=>(const FileId&) const = default;
};

struct Module {
    void* library = nullptr;
    int loads = 0;  // guarded by g_modulesMutex
    std::string machinePath;
    FileId file{};
    ~Module() {
        if (library) dlclose(library);
    }
};

std::mutex g_modulesMutex;
std::map<void*, HMODULE> g_byLibrary;  // dlopen handle -> our module handle
std::map<FileId, int> g_names;         // the descriptor whose /proc name loads a file
std::atomic<int> g_loads{0};

std::shared_ptr<Module> ModuleOf(HMODULE module) {
    return pg::handles::LookupAs<Module>(reinterpret_cast<HANDLE>(module),
                                         pg::handles::Kind::Module);
}

// The descriptor to load an opened file by: the one its file already has, else this one,
// which is then kept (taken: *keep set false). Called under g_modulesMutex.
int NameFor(const FileId& file, int fd, bool* keep) {
    auto [it, added] = g_names.emplace(file, fd);
    *keep = !added;
    return it->second;
}

// After the last unload of a file: its name is given up once the loader has let the library
// go; a library the loader keeps (one that may not be unloaded) keeps its name too.
void ReleaseName(const FileId& file) {
    auto it = g_names.find(file);
    if (it == g_names.end()) return;
    if (void* still = dlopen(pg::machine::FdPath(it->second).c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
        dlclose(still);
        return;
    }
    close(it->second);
    g_names.erase(it);
}

}  // namespace

extern "C" HMODULE LoadLibraryA(LPCSTR libFileName) {
    if (pg::faults::ShouldFail("LoadLibraryA", libFileName)) return nullptr;
    if (!libFileName) return Fail(ERROR_INVALID_PARAMETER, HMODULE{});
    auto resolved = pg::machine::Resolve(libFileName);
    if (!resolved || !resolved->exists || !S_ISREG(resolved->st.st_mode)) {
        return Fail(ERROR_MOD_NOT_FOUND, HMODULE{});
    }
    // Without blocking: a pipe put under the name since the lookup would wait for a writer. The
    // loader opens the file again by its /proc name.
    int fd = pg::machine::OpenResolved(*resolved, O_RDONLY | O_NONBLOCK);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) close(fd);
        return Fail(ERROR_MOD_NOT_FOUND, HMODULE{});
    }
    const FileId file{st.st_dev, st.st_ino};

    std::lock_guard lock(g_modulesMutex);
    bool closeOurs = false;
    const int named = NameFor(file, fd, &closeOurs);
    // The /proc name is absolute, so dlopen() never searches the library path for it.
    void* library = dlopen(pg::machine::FdPath(named).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // A file that is no library at all is a bad image, as Windows says of a non-PE file;
        // a library that cannot be linked is a module not found.
        const DWORD error = IsSharedObjectFile(named) ? ERROR_MOD_NOT_FOUND : kErrorBadExeFormat;
        if (closeOurs) {
            close(fd);
        } else {
            ReleaseName(file);
        }
        return Fail(error, HMODULE{});
    }
    if (closeOurs) close(fd);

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
    module->file = file;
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
    std::shared_ptr<Module> loaded;
    {
        std::lock_guard lock(g_modulesMutex);
        loaded = ModuleOf(module);
        if (!loaded) return Fail(ERROR_INVALID_HANDLE, FALSE);
        g_loads.fetch_sub(1, std::memory_order_relaxed);
        if (--loaded->loads > 0) return TRUE;
        g_byLibrary.erase(loaded->library);
        pg::handles::Close(reinterpret_cast<HANDLE>(module), pg::handles::Kind::Module);
    }
    // The library closes outside the lock (its own code runs as it goes), and then its name
    // is given up unless the loader still holds it.
    const FileId file = loaded->file;
    loaded.reset();
    std::lock_guard lock(g_modulesMutex);
    ReleaseName(file);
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
