/*
 * Tells residue by case-sensitive comparison: anything below two system folders, though not the
 * folders themselves, and four whole paths.
 */
#include "tests/harness/round_trip_residue.h"

namespace pg::harness {

bool IsRoundTripResidue(const std::string& path) {
    for (const char* prefix : {"/drive_c/WINDOWS/Fonts/", "/drive_c/WINDOWS/SYSTEM/"})
        if (path.rfind(prefix, 0) == 0) return true;
    return path == "/system.reg" || path == "/user.reg" || path == "/registry.lock" ||
           path == "/Pelm PageGlow Install.mutex";
}

}  // namespace pg::harness
