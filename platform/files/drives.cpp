// The drive table, the drive that start-up adds for an installer outside the machine, and the
// machine's current folder.
//
// An installer started from a folder of the host that no drive link reaches gets one, as a
// CD-ROM drive would: the first free letter from D:, made on the first question about where
// the program is, and removed when the process ends. A drive link that already reaches that
// folder (made by the user) is used as it is and left alone.
//
// Each link made so has a marker beside it, made first: ".pgdrive-<pid>-<start>-<n>.tmp",
// holding the link's name and where it led. A killed process cannot remove its link, so the
// first look at the drives of a root removes the links whose marker names an ended process,
// each only while it still leads where it was made to: a link the user has made or changed
// since is kept, and a link without a marker is always the user's.
#include "platform/files/drives.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/files/beneath.h"
#include "platform/files/host_files.h"
#include "platform/files/machine.h"
#include "platform/files/temp_files.h"

namespace pg::machine {
namespace {

constexpr std::string_view kMarkTag = "pgdrive";

std::mutex g_drivesMutex;
std::array<DriveFolder, 26> g_drives;  // dir "" until looked up
bool g_swept = false;                  // the links of ended processes removed (this root)

std::mutex g_currentMutex;
std::string g_current;  // "" until first asked
struct AddedLink {
    std::string link;    // <root>/dosdevices/x:
    std::string target;  // the host folder it was made to
    std::string mark;    // its marker beside it
};
std::vector<AddedLink> g_added;  // the drive links this process made, to remove again

// Whether link (a path, or a name in dirFd) is a symbolic link that leads to target.
bool LeadsTo(int dirFd, const char* link, const std::string& target) {
    char text[PATH_MAX];
    const ssize_t n = readlinkat(dirFd, link, text, sizeof text);
    return n > 0 && static_cast<std::size_t>(n) < sizeof text &&
           target == std::string_view(text, static_cast<std::size_t>(n));
}

// Removes the links this process made, each only while it still leads where it was made to,
// then their markers.
void RemoveAddedLinks() {
    std::lock_guard lock(g_currentMutex);
    for (const AddedLink& added : g_added) {
        if (LeadsTo(AT_FDCWD, added.link.c_str(), added.target)) unlink(added.link.c_str());
        unlink(added.mark.c_str());
    }
    g_added.clear();
}

// A marker's text: the link's name ("d:"), a line break, the folder it was made to.
std::string MarkText(char letter, const std::string& target) {
    return std::string(1, letter) + ":\n" + target;
}

// The link a marker of an ended process names, removed while it leads where it was made to.
void RemoveMarkedLink(int devicesFd, const char* markName) {
    OwnedFd mark(openat(devicesFd, markName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!mark.ok()) return;
    char text[PATH_MAX + 8];
    ssize_t length = 0;
    for (ssize_t n; (n = read(mark.get(), text + length,
                              sizeof text - 1 - static_cast<std::size_t>(length))) > 0;) {
        length += n;
        if (static_cast<std::size_t>(length) >= sizeof text - 1) break;
    }
    const std::string_view content(text, static_cast<std::size_t>(length > 0 ? length : 0));
    // "x:\n/target": a letter from D:, and a target that fits a path.
    if (content.size() > 3 && content[0] >= 'd' && content[0] <= 'z' && content[1] == ':' &&
        content[2] == '\n' && content.size() - 3 < PATH_MAX) {
        const std::string link(content.substr(0, 2));
        if (LeadsTo(devicesFd, link.c_str(), std::string(content.substr(3)))) {
            unlinkat(devicesFd, link.c_str(), 0);
        }
    }
    unlinkat(devicesFd, markName, 0);
}

// The drive links left by processes that ended without removing them (a killed setup's).
void RemoveLinksOfEndedProcesses(const std::string& devices) {
    DIR* dir = opendir(devices.c_str());
    if (!dir) return;
    while (const dirent* entry = readdir(dir)) {
        if (temp::IsLeftover(entry->d_name, kMarkTag)) RemoveMarkedLink(dirfd(dir), entry->d_name);
    }
    closedir(dir);
}

std::string ExecutablePath() {
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    return n > 0 ? std::string(exe, static_cast<std::size_t>(n)) : std::string();
}

std::string FolderOfMachinePath(const std::string& machinePath) {
    const std::size_t slash = machinePath.rfind('\\');
    if (slash == std::string::npos) return machinePath;
    return slash <= 2 ? machinePath.substr(0, 3) : machinePath.substr(0, slash);
}

}  // namespace

bool OpenDrive(int index, DriveFolder* out) {
    if (index < 0 || index >= 26) return false;
    const std::string& root = Root();
    std::lock_guard lock(g_drivesMutex);
    if (!g_swept) {
        g_swept = true;
        RemoveLinksOfEndedProcesses(root + "/dosdevices");
    }
    DriveFolder& drive = g_drives[static_cast<std::size_t>(index)];
    if (drive.dir.empty()) {
        std::string link = root + "/dosdevices/" + static_cast<char>('a' + index) + ":";
        // Most letters have no link: one lstat() says so, where realpath() would look at every
        // folder on the way first. A missing drive is asked again next time, as a link may be
        // made meanwhile.
        struct stat st {};
        if (lstat(link.c_str(), &st) != 0) return false;
        char resolved[PATH_MAX];
        if (!realpath(link.c_str(), resolved)) return false;
        const int fd = open(resolved, O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return false;
        drive.dir = resolved;
        drive.fd = fd;
    }
    *out = drive;
    return true;
}

std::array<bool, 26> DriveLinks() {
    std::array<bool, 26> present{};
    DIR* devices = opendir((Root() + "/dosdevices").c_str());
    if (!devices) return present;
    while (const dirent* entry = readdir(devices)) {
        const char* name = entry->d_name;
        if (name[0] >= 'a' && name[0] <= 'z' && name[1] == ':' && name[2] == '\0') {
            present[static_cast<std::size_t>(name[0] - 'a')] = true;
        }
    }
    closedir(devices);
    return present;
}

void ForgetDrives() {
    RemoveAddedLinks();
    {
        std::lock_guard lock(g_drivesMutex);
        for (auto& drive : g_drives) {
            if (drive.fd >= 0) close(drive.fd);
            drive = DriveFolder{};
        }
        g_swept = false;
    }
    {
        std::lock_guard lock(g_currentMutex);
        g_current.clear();
    }
    Folders().ForgetAll();
}

std::string AddMediumDrive(const std::string& hostFolder) {
    char canonical[PATH_MAX];
    if (!realpath(hostFolder.c_str(), canonical)) return {};
    std::string onDrive = CanonicalToMachine(canonical);
    if (!onDrive.empty()) return onDrive;

    const std::string devices = Root() + "/dosdevices/";
    std::lock_guard lock(g_currentMutex);
    for (char letter = 'd'; letter <= 'z'; ++letter) {
        const std::string link = devices + letter + ":";
        struct stat st {};
        if (lstat(link.c_str(), &st) == 0) continue;  // taken, even by a link gone stale
        // The marker first: a kill between the two leaves a marker without a link, which the
        // next run removes.
        const std::string mark = temp::NameBeside(link, kMarkTag);
        const std::string text = MarkText(letter, canonical);
        OwnedFd markFd(
            open(mark.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!markFd.ok() ||
            write(markFd.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
            if (markFd.ok()) unlink(mark.c_str());
            return {};
        }
        if (symlink(canonical, link.c_str()) != 0) {
            const int failure = errno;
            unlink(mark.c_str());
            if (failure == EEXIST) continue;  // another process took it meanwhile
            return {};
        }
        static const bool registered = std::atexit([] { RemoveAddedLinks(); }) == 0;
        (void)registered;
        g_added.push_back(AddedLink{link, canonical, mark});
        return std::string(1, static_cast<char>(letter - 'a' + 'A')) + ":\\";
    }
    return {};
}

std::string InstallerPath() {
    const std::string exe = ExecutablePath();
    if (exe.empty()) return {};
    // The kernel's link names the program by its canonical path.
    std::string machinePath = CanonicalToMachine(exe);
    if (!machinePath.empty()) return machinePath;
    const std::size_t slash = exe.rfind('/');
    if (AddMediumDrive(slash == 0 ? "/" : exe.substr(0, slash)).empty()) return {};
    return CanonicalToMachine(exe);
}

std::string CurrentFolder() {
    {
        std::lock_guard lock(g_currentMutex);
        if (!g_current.empty()) return g_current;
    }
    const std::string installer = InstallerPath();
    std::string folder = installer.empty() ? std::string("C:\\") : FolderOfMachinePath(installer);
    std::lock_guard lock(g_currentMutex);
    if (g_current.empty()) g_current = std::move(folder);
    return g_current;
}

void SetCurrentFolder(const std::string& machinePath) {
    std::lock_guard lock(g_currentMutex);
    g_current = machinePath;
}

}  // namespace pg::machine
