// Placeholder until the registry lands: writes the fresh hives as REGEDIT4 text.
#include <fstream>

#include "platform/registry/fresh_hives.h"

namespace pg::registry {

void WriteFreshHives(const std::string& rootDir) {
    // Key names stand in the brackets with single backslashes, while the quoted values below need
    // them doubled in the file: C:\\WINDOWS there is read as C:\WINDOWS.
    const char* key =
        "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell "
        "Folders]\r\n";
    // Opening truncates a file left from before; binary mode keeps the line ends exactly as
    // written here, CR LF.
    std::ofstream user(rootDir + "/user.reg", std::ios::binary);
    user << "REGEDIT4\r\n\r\n" << key << "\"Fonts\"=\"C:\\\\WINDOWS\\\\Fonts\"\r\n"
         << "\"Programs\"=\"C:\\\\WINDOWS\\\\Start Menu\\\\Programs\"\r\n";
    std::ofstream system(rootDir + "/system.reg", std::ios::binary);
    system << "REGEDIT4\r\n\r\n"
           << "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell "
              "Folders]\r\n"
           << "\"Common Programs\"=\"C:\\\\WINDOWS\\\\All Users\\\\Start Menu\\\\Programs\"\r\n";
}

}  // namespace pg::registry
