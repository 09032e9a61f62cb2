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
//
// The links' folder is opened once, as an entry of the root itself and never through a link,
// and every link and marker is looked at, made and removed in that open folder: a dosdevices
// swapped for a link meanwhile leads nothing elsewhere.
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

std::mutex g_devicesMutex;
int g_devicesFd = -1;  // <root>/dosdevices, open for reading; -1 until opened (this root)

std::mutex g_drivesMutex;
std::array<DriveFolder, 26> g_drives;  // dir "" until looked up
bool g_swept = false;                  // the links of ended processes removed (this root)

std::mutex g_currentMutex;
std::string g_current;  // "" until first asked
struct AddedLink {
    int devicesFd;       // the links' folder it was made in (g_devicesFd then)
    std::string link;    // "x:"
    std::string target;  // the host folder it was made to
    std::string mark;    // its marker's name beside it
};
std::vector<AddedLink> g_added;  // the drive links this process made, to remove again

// The links' folder of the root in use, opened on first use; -1 when it cannot be opened as
// a folder of the root's own (missing, or a link in its place).
int DevicesFolder() {
    std::lock_guard lock(g_devicesMutex);
    if (g_devicesFd < 0) g_devicesFd = OpenInRoot("dosdevices", O_RDONLY | O_DIRECTORY);
    return g_devicesFd;
}

void CloseDevicesFolder() {
    std::lock_guard lock(g_devicesMutex);
    if (g_devicesFd >= 0) close(g_devicesFd);
    g_devicesFd = -1;
}

// The names in the links' folder, read through a descriptor of its own.
template <class Visit>
void ForEachDeviceName(int devicesFd, Visit visit) {
    const int fd = openat(devicesFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return;
    }
    while (const dirent* entry = readdir(dir)) visit(dirfd(dir), entry->d_name);
    closedir(dir);
}

// Whether link (a name in dirFd) is a symbolic link that leads to target.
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
        if (LeadsTo(added.devicesFd, added.link.c_str(), added.target)) {
            unlinkat(added.devicesFd, added.link.c_str(), 0);
        }
        unlinkat(added.devicesFd, added.mark.c_str(), 0);
    }
    g_added.clear();
}

// A marker's text: the link's name ("d:"), a line break, the folder it was made to.
std::string MarkText(char letter, const std::string& target) {
    return std::string(1, letter) + ":\n" + target;
}

// What a marker names: the link ("d:") and the folder it was made to. False for a file that
// is no marker's text ("x:\n/target": a letter from D:, and a target that fits a path).
bool ReadMark(int devicesFd, const char* markName, std::string* link, std::string* target) {
    OwnedFd mark(openat(devicesFd, markName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!mark.ok()) return false;
    char text[PATH_MAX + 8];
    ssize_t length = 0;
    for (ssize_t n; (n = read(mark.get(), text + length,
                              sizeof text - 1 - static_cast<std::size_t>(length))) > 0;) {
        length += n;
        if (static_cast<std::size_t>(length) >= sizeof text - 1) break;
    }
    const std::string_view content(text, static_cast<std::size_t>(length > 0 ? length : 0));
    if (content.size() <= 3 || content[0] < 'd' || content[0] > 'z' || content[1] != ':' ||
        content[2] != '\n' || content.size() - 3 >= PATH_MAX) {
        return false;
    }
    link->assign(content.substr(0, 2));
    target->assign(content.substr(3));
    return true;
}

// The link a marker of an ended process names, removed while it leads where it was made to.
void RemoveMarkedLink(int devicesFd, const char* markName) {
    std::string link;
    std::string target;
    if (ReadMark(devicesFd, markName, &link, &target) && LeadsTo(devicesFd, link.c_str(), target)) {
        unlinkat(devicesFd, link.c_str(), 0);
    }
    unlinkat(devicesFd, markName, 0);
}

// Whether a marker names this link as made to target: a drive that the machine added for an
// installer's medium, by this process or by any other (a killed setup's leftover included).
// The mark lies in the machine root, so every process sees the drive read-only.
bool MarkedAsMedium(int devicesFd, const char* linkName, const std::string& target) {
    bool marked = false;
    ForEachDeviceName(devicesFd, [&](int dirFd, const char* name) {
        std::string link;
        std::string markedTarget;
        if (!marked && temp::IsTempName(name, kMarkTag) &&
            ReadMark(dirFd, name, &link, &markedTarget)) {
            marked = link == linkName && markedTarget == target;
        }
    });
    return marked;
}

// The drive links left by processes that ended without removing them (a killed setup's).
void RemoveLinksOfEndedProcesses(int devicesFd) {
    ForEachDeviceName(devicesFd, [](int dirFd, const char* name) {
        if (temp::IsLeftover(name, kMarkTag)) RemoveMarkedLink(dirFd, name);
    });
}

// The canonical path of an open folder, as realpath() would give it.
bool CanonicalOf(int fd, std::string* path) {
    char text[PATH_MAX];
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = readlink(self.c_str(), text, sizeof text);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof text || text[0] != '/') return false;
    path->assign(text, static_cast<std::size_t>(n));
    return true;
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
    const int devices = DevicesFolder();
    if (devices < 0) return false;
    std::lock_guard lock(g_drivesMutex);
    if (!g_swept) {
        g_swept = true;
        RemoveLinksOfEndedProcesses(devices);
    }
    DriveFolder& drive = g_drives[static_cast<std::size_t>(index)];
    if (drive.dir.empty()) {
        const char link[] = {static_cast<char>('a' + index), ':', '\0'};
        // Most letters have no link: one fstatat() says so, before anything is opened. A
        // missing drive is asked again next time, as a link may be made meanwhile.
        struct stat st {};
        if (fstatat(devices, link, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
        // The drive's link itself is followed: leading to a host folder is what it is for.
        OwnedFd fd(openat(devices, link, O_PATH | O_DIRECTORY | O_CLOEXEC));
        std::string resolved;
        if (!fd.ok() || !CanonicalOf(fd.get(), &resolved)) return false;
        drive.writeProtected = MarkedAsMedium(devices, link, resolved);
        drive.dir = std::move(resolved);
        drive.fd = fd.release();
    }
    *out = drive;
    return true;
}

std::array<bool, 26> DriveLinks() {
    std::array<bool, 26> present{};
    const int devices = DevicesFolder();
    if (devices < 0) return present;
    ForEachDeviceName(devices, [&present](int, const char* name) {
        if (name[0] >= 'a' && name[0] <= 'z' && name[1] == ':' && name[2] == '\0') {
            present[static_cast<std::size_t>(name[0] - 'a')] = true;
        }
    });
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
    CloseDevicesFolder();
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

    const int devices = DevicesFolder();
    if (devices < 0) return {};
    std::lock_guard lock(g_currentMutex);
    for (char letter = 'd'; letter <= 'z'; ++letter) {
        const std::string link = std::string(1, letter) + ":";
        struct stat st {};
        // Taken, even by a link gone stale.
        if (fstatat(devices, link.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) continue;
        // The marker first: a kill between the two leaves a marker without a link, which the
        // next run removes.
        const std::string mark = temp::NameBeside(link, kMarkTag);  // a name in devices
        const std::string text = MarkText(letter, canonical);
        OwnedFd markFd(openat(devices, mark.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!markFd.ok() ||
            write(markFd.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
            if (markFd.ok()) unlinkat(devices, mark.c_str(), 0);
            return {};
        }
        if (symlinkat(canonical, devices, link.c_str()) != 0) {
            const int failure = errno;
            unlinkat(devices, mark.c_str(), 0);
            if (failure == EEXIST) continue;  // another process took it meanwhile
            return {};
        }
        static const bool registered = std::atexit([] { RemoveAddedLinks(); }) == 0;
        (void)registered;
        g_added.push_back(AddedLink{devices, link, canonical, mark});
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
