// Choosing the machine root and booting a fresh one.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/files/host_files.h"
#include "platform/files/machine.h"
#include "platform/registry/fresh_hives.h"
#include "platform/version/pe_writer.h"

namespace fs = std::filesystem;

namespace pg::machine {
namespace {

std::mutex g_rootMutex;
std::string g_root;
std::atomic<bool> g_rootReady{false};
tuning::Switches g_switches;
int g_bootErrno = 0;  // why the last boot failed, under g_rootMutex

std::string NonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : "";
}

// The folders of a fresh drive C:, shallowest first.
constexpr const char* kFreshFolders[] = {
    "WINDOWS",
    "WINDOWS/SYSTEM",
    "WINDOWS/Fonts",
    "WINDOWS/Start Menu",
    "WINDOWS/Start Menu/Programs",
    "WINDOWS/All Users",
    "WINDOWS/All Users/Start Menu",
    "WINDOWS/All Users/Start Menu/Programs",
    "Program Files",
};

bool BuildLayout(const std::string& dir) {
    const std::string driveC = dir + "/drive_c";
    if (mkdir(driveC.c_str(), 0755) != 0) return false;
    for (const char* folder : kFreshFolders) {
        if (mkdir((driveC + "/" + folder).c_str(), 0755) != 0) return false;
    }
    const std::string devices = dir + "/dosdevices";
    if (mkdir(devices.c_str(), 0755) != 0) return false;
    if (symlink("../drive_c", (devices + "/c:").c_str()) != 0) return false;

    const std::string system = driveC + "/WINDOWS/SYSTEM/";
    if (!pg::version::WritePeWithVersion(system + "OLEAUT32.DLL", 0x00020028 /* 2.40 */, 0)) {
        return false;
    }
    std::ofstream(system + "MSVCRT40.DLL", std::ios::binary) << "MSVCRT40 runtime stand-in\n";
    pg::registry::WriteFreshHives(dir);
    return fs::exists(system + "MSVCRT40.DLL") && fs::exists(dir + "/system.reg") &&
           fs::exists(dir + "/user.reg");
}

// The drive links' folder is the root's own: a link in its place (planted, or swapped in) would
// put the links and their markers in a host folder elsewhere, so it never counts as booted.
bool IsBooted(const std::string& hostDir) {
    struct stat st {};
    return lstat((hostDir + "/dosdevices").c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DevicesIsLink(const std::string& hostDir) {
    struct stat st {};
    return lstat((hostDir + "/dosdevices").c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A root on a read-only file system can hold no drive link, lock or hive change; one being
// mounted there is not made either (a rename onto the mount point would say only "busy").
bool OnReadOnlyFileSystem(const std::string& hostDir) {
    struct statvfs fs {};
    return statvfs(hostDir.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0;
}

}  // namespace

std::string DefaultRoot() {
    if (std::string root = NonEmptyEnv("PGSETUP_MACHINE"); !root.empty()) return root;
    std::string data = NonEmptyEnv("XDG_DATA_HOME");
    if (data.empty() || data[0] != '/') {
        std::string home = NonEmptyEnv("HOME");
        if (home.empty()) {
            const passwd* user = getpwuid(getuid());
            home = user && user->pw_dir ? user->pw_dir : "/tmp";
        }
        data = home + "/.local/share";
    }
    return data + "/pgsetup/machine";
}

const std::string& Root() {
    if (!g_rootReady.load(std::memory_order_acquire)) {
        std::lock_guard lock(g_rootMutex);
        if (!g_rootReady.load(std::memory_order_relaxed)) {
            g_root = DefaultRoot();
            Boot(g_root);
            g_switches = tuning::FromEnvironment();
            OpenFolderNames(g_switches.folderCache);
            g_rootReady.store(true, std::memory_order_release);
        }
    }
    return g_root;
}

void UseRoot(const std::string& hostDir, const tuning::Switches& switches) {
    std::lock_guard lock(g_rootMutex);
    Boot(hostDir);
    g_root = hostDir;
    ForgetDrives();
    g_switches = switches;
    OpenFolderNames(switches.folderCache);
    g_rootReady.store(true, std::memory_order_release);
}

// The layout is built in a temporary folder beside the root and renamed into place, so that
// a root is either missing or complete. When two processes boot the same root at once, one
// rename wins and the other process drops its copy and uses the winner's.
void Boot(const std::string& hostDir) {
    g_bootErrno = 0;
    if (hostDir.empty() || IsBooted(hostDir) || DevicesIsLink(hostDir)) return;
    if (OnReadOnlyFileSystem(hostDir)) {
        g_bootErrno = EROFS;
        return;
    }
    std::error_code ec;
    const fs::path target(hostDir);
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);

    std::string tmpl = hostDir + ".boot-XXXXXX";
    if (!mkdtemp(tmpl.data())) {
        g_bootErrno = errno;
        return;
    }
    chmod(tmpl.c_str(), 0755);
    if (BuildLayout(tmpl)) {
        // rename() replaces an empty folder; a booted (non-empty) root makes it fail.
        if (rename(tmpl.c_str(), hostDir.c_str()) == 0) return;
    }
    g_bootErrno = errno;
    fs::remove_all(tmpl, ec);
    // The other process of a simultaneous boot may have won the rename.
    if (IsBooted(hostDir)) g_bootErrno = 0;
}

const tuning::Switches& Tuning() {
    Root();
    return g_switches;
}

std::string RootFailure() {
    const std::string& root = Root();
    std::lock_guard lock(g_rootMutex);
    std::string text;
    if (OnReadOnlyFileSystem(root)) {
        text = "The machine root " + root + " cannot be used: " + std::strerror(EROFS);
    } else if (DevicesIsLink(root)) {
        text = "The machine root " + root +
               " cannot be used: its dosdevices folder is a symbolic link, which would lead "
               "its drives out of the machine root";
    } else if (IsBooted(root)) {
        return "";
    } else {
        text = "The machine root " + root + " could not be made";
        if (g_bootErrno != 0) text += std::string(": ") + std::strerror(g_bootErrno);
    }
    text +=
        ".\n\nNothing can be installed without it. Set PGSETUP_MACHINE to a folder that can "
        "be written, or make its parent folder writable.";
    return text;
}

int OpenInRoot(const std::string& name, int flags, unsigned mode) {
    const int root = open(Root().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) return -1;
    const int fd = openat(root, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    const int error = errno;
    close(root);
    errno = error;
    return fd;
}

std::string SystemHivePath() {
    return Root() + "/system.reg";
}
std::string UserHivePath() {
    return Root() + "/user.reg";
}

}  // namespace pg::machine
