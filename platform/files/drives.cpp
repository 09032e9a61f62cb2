// The drive table, the drive that start-up adds for an installer outside the machine, and the
// machine's current folder.
//
// An installer started from a folder of the host that no drive link reaches gets one, as a
// CD-ROM drive would: the first free letter from D:, made on the first question about where
// the program is, and removed when the process ends. A drive link that already reaches that
// folder (made by the user) is used as it is and left alone.
#include "platform/files/drives.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/files/host_files.h"
#include "platform/files/machine.h"

namespace pg::machine {
namespace {

std::mutex g_drivesMutex;
std::array<DriveFolder, 26> g_drives;  // dir "" until looked up

std::mutex g_currentMutex;
std::string g_current;  // "" until first asked
struct AddedLink {
    std::string link;    // <root>/dosdevices/x:
    std::string target;  // the host folder it was made to
};
std::vector<AddedLink> g_added;  // the drive links this process made, to remove again

// Removes the links this process made, each only while it still leads where it was made to.
void RemoveAddedLinks() {
    std::lock_guard lock(g_currentMutex);
    for (const AddedLink& added : g_added) {
        char target[PATH_MAX];
        const ssize_t n = readlink(added.link.c_str(), target, sizeof target - 1);
        if (n > 0 && added.target == std::string(target, static_cast<std::size_t>(n))) {
            unlink(added.link.c_str());
        }
    }
    g_added.clear();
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

void ForgetDrives() {
    RemoveAddedLinks();
    {
        std::lock_guard lock(g_drivesMutex);
        for (auto& drive : g_drives) {
            if (drive.fd >= 0) close(drive.fd);
            drive = DriveFolder{};
        }
    }
    {
        std::lock_guard lock(g_currentMutex);
        g_current.clear();
    }
    ForgetFolders();
}

std::string AddMediumDrive(const std::string& hostFolder) {
    char canonical[PATH_MAX];
    if (!realpath(hostFolder.c_str(), canonical)) return {};
    std::string onDrive = ToMachine(canonical);
    if (!onDrive.empty()) return onDrive;

    const std::string devices = Root() + "/dosdevices/";
    std::lock_guard lock(g_currentMutex);
    for (char letter = 'd'; letter <= 'z'; ++letter) {
        const std::string link = devices + letter + ":";
        struct stat st {};
        if (lstat(link.c_str(), &st) == 0) continue;  // taken, even by a link gone stale
        if (symlink(canonical, link.c_str()) != 0) {
            if (errno == EEXIST) continue;  // another process took it meanwhile
            return {};
        }
        static const bool registered = std::atexit([] { RemoveAddedLinks(); }) == 0;
        (void)registered;
        g_added.push_back(AddedLink{link, canonical});
        return std::string(1, static_cast<char>(letter - 'a' + 'A')) + ":\\";
    }
    return {};
}

std::string InstallerPath() {
    const std::string exe = ExecutablePath();
    if (exe.empty()) return {};
    std::string machinePath = ToMachine(exe);
    if (!machinePath.empty()) return machinePath;
    const std::size_t slash = exe.rfind('/');
    if (AddMediumDrive(slash == 0 ? "/" : exe.substr(0, slash)).empty()) return {};
    return ToMachine(exe);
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
