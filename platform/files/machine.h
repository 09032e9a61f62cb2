// The machine root: the folder on the host that holds this machine's drives and registry.
// Host-side API for the platform itself, the view and tests; the installer never sees it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/tuning.h"
#include "platform/win32/types.h"

namespace pg::machine {

// $PGSETUP_MACHINE, else $XDG_DATA_HOME/pgsetup/machine (XDG default ~/.local/share).
std::string DefaultRoot();

// The root in use; chosen and booted on first use.
const std::string& Root();

// Points this process at another machine root, booting it when missing (tests use a fresh
// temporary folder per test), opened with the tuning switches given: the folder-names layer
// and the shortcuts are chosen here, once. Not for use while other threads use the platform.
void UseRoot(const std::string& hostDir,
             const tuning::Switches& switches = tuning::FromEnvironment());

// The tuning switches the machine in use was opened with.
const tuning::Switches& Tuning();

// Creates the fresh layout in hostDir when it does not exist yet.
void Boot(const std::string& hostDir);

// Empty when the root in use is booted; otherwise a message for the user naming the root and
// why it could not be made (a read-only file system, a parent folder that cannot be written).
std::string RootFailure();

// Maps a machine path to a host path: "X:" paths through <root>/dosdevices/x:, either
// separator in any mix; a path starting with '/' (or '\') is on drive C:; any other path is
// below the machine's current folder. "." and ".." are taken lexically (never above a drive's
// root). Existing components are found case-insensitively (the exact name first), missing ones
// keep their spelling. nullopt for an empty path, a name Windows refuses, an unknown drive, a
// link that leads out of its drive, or a result of PATH_MAX characters or more.
std::optional<std::string> ToHost(std::string_view machinePath);

// The machine form of a host path: "C:\..." under a drive's folder, else "" (the host folder
// is not on the machine).
std::string ToMachine(const std::string& hostPath);
// The same for a path that is canonical already (as realpath() or /proc/self/exe give it):
// its folders are not looked at again.
std::string CanonicalToMachine(const std::string& canonical);

// A drive for a host folder outside the machine, as a CD-ROM drive is for a medium: the drive
// that reaches it already, else a link made on the first free letter from D: and removed when
// the process ends or the root changes. Its root ("D:\"), or "" when none could be made.
std::string AddMediumDrive(const std::string& hostFolder);

// The installer's own machine path; its medium is given a drive when it needs one.
std::string InstallerPath();

// The DOS attribute word of a host path (INVALID_FILE_ATTRIBUTES when it does not exist),
// and writing it (read-only as the owner-write bit, other bits in user.DOSATTRIB).
DWORD ReadAttributes(const std::string& hostPath);
bool WriteAttributes(const std::string& hostPath, DWORD attributes);

// Opens an entry of the root in use itself (name is one component: "dosdevices", a lock
// file), never through a link at that name: openat() with O_NOFOLLOW added to flags, in the
// root's own folder. -1 with errno on failure (ELOOP for a link).
int OpenInRoot(const std::string& name, int flags, unsigned mode = 0);

// Hive files of the root in use.
std::string SystemHivePath();  // HKEY_LOCAL_MACHINE
std::string UserHivePath();    // HKEY_CURRENT_USER

}  // namespace pg::machine
