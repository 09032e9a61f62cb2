// The registry of a freshly booted machine.
#pragma once

#include <string>

namespace pg::registry {

// Writes system.reg and user.reg of a fresh machine into rootDir: the Shell Folders values
// "Fonts" and "Programs" under HKEY_CURRENT_USER and "Common Programs" under
// HKEY_LOCAL_MACHINE.
void WriteFreshHives(const std::string& rootDir);

}  // namespace pg::registry
