// What an install and the product's uninstaller leave by design, as paths below the machine
// root: the fonts, the DLLs, the runtime and their registrations, the registry's own files and
// the settings key in them, and the install lock's file.
#pragma once

#include <string>

namespace pg::harness {

bool IsRoundTripResidue(const std::string& path);

}  // namespace pg::harness
