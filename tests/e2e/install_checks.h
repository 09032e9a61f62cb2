// What an install of the sample medium leaves on a machine, worked out from the manifest that
// the setup was built with, and checks of a machine root against it.
#pragma once

#include <string>
#include <vector>

namespace pg::e2e {

inline constexpr const char* kDefaultTarget = "C:\\Program Files\\Pelm\\Pageglow";
inline constexpr const char* kGroupFolder = "C:\\WINDOWS\\Start Menu\\Programs\\Pelm PageGlow";

struct Placement {
    std::string machinePath;  // where the record lands
    std::string sourceHost;   // the medium's file (empty for a directory)
    bool directory = false;
    bool dll = false;  // a self-registering DLL
};

// Every record that is not skipped, in table order, for a run into target.
std::vector<Placement> TargetPlacements(const std::string& target);
std::vector<Placement> SystemPlacements();
std::vector<Placement> FontPlacements();

// The three links of the program group: link file and the path it points at.
struct Link {
    std::string file;
    std::string targetPath;
};
std::vector<Link> Links(const std::string& target);

// The block a fresh run into a new target folder appends to PG.UNI, CR LF line ends.
std::string FirstUninstallBlock(const std::string& target);
// The block of a later run into the same folder: only the three links are new.
std::string RepeatUninstallBlock(const std::string& target);

// The saved folder (the text of InstallDir up to its terminator) and the value's size in
// bytes; size -1 when there is no value.
struct SavedFolder {
    std::string text;
    long size = -1;
};
SavedFolder ReadInstallDir();

// Every entry below a host folder, relative to it, sorted.
std::vector<std::string> ListTree(const std::string& hostDir);

}  // namespace pg::e2e
