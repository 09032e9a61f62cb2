// The drives of the machine in use: each drive link in <root>/dosdevices resolved once to its
// host folder, which is kept open, so that every path on the drive is resolved beneath it.
#pragma once

#include <array>
#include <string>

namespace pg::machine {

struct DriveFolder {
    std::string dir;  // the host folder, as realpath() gives it
    int fd = -1;      // an O_PATH descriptor of it, kept until the root changes
    // The installer's medium, which the machine added: read-only, as a CD-ROM is.
    bool writeProtected = false;
};

// Drive letter index 0..25; false when the machine has no such drive.
bool OpenDrive(int index, DriveFolder* out);

// Which letters have a drive link now, read from the links' folder in one go; none when the
// folder cannot be read.
std::array<bool, 26> DriveLinks();

// The machine's current folder ("C:\..." form). It starts as the installer's own folder.
std::string CurrentFolder();
void SetCurrentFolder(const std::string& machinePath);

}  // namespace pg::machine
