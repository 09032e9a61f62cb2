/*
 * Builds a user hive and a machine hive in memory through Ensure and SetValue, then writes each to
 * its own file under rootDir.
 */
#include "platform/registry/fresh_hives.h"

#include "platform/registry/hive.h"
#include "platform/registry/hive_file.h"
#include "platform/win32/advapi32.h"

namespace pg::registry {
namespace {

constexpr char kShellFolders[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// REG_SZ data includes its closing zero; without it the hive would write the text as hex(1): bytes
// instead of a quoted string.
std::string Text(const char* text) {
    return std::string(text) + '\0';
}

}  // namespace

void WriteFreshHives(const std::string& rootDir) {
    Hive user("HKEY_CURRENT_USER");
    RegKey& userFolders = user.Ensure(kShellFolders);
    user.SetValue(userFolders, "Fonts", REG_SZ, Text("C:\\WINDOWS\\Fonts"));
    user.SetValue(userFolders, "Programs", REG_SZ, Text("C:\\WINDOWS\\Start Menu\\Programs"));
    WriteHiveFile(rootDir + "/user.reg", user);

    Hive machine("HKEY_LOCAL_MACHINE");
    machine.SetValue(machine.Ensure(kShellFolders), "Common Programs", REG_SZ,
                     Text("C:\\WINDOWS\\All Users\\Start Menu\\Programs"));
    WriteHiveFile(rootDir + "/system.reg", machine);
}

}  // namespace pg::registry
